/*
 * Checks the mode that prints bare file ids, one per captured value, from the first usable result
 * list. Two tests run a whole search over canned sources; the other hands lists straight to
 * engineDidUpdate() to control their order and the stale flag. Stale lists and lists without file
 * hits leave the printing still to come, and the first list that prints ends it.
 */
#include "App/Modes/HeadlessPaths.h"
#include "Platform/Console.h"
#include "support/AnsweringSource.h"

#include <gtest/gtest.h>

namespace {

class Printed {
public:
    Printed() {
        Console::setCapture([this](const QString& value) { values_ << value; });
    }
    // The callback captures this, so Console would otherwise keep calling into a destroyed object.
    ~Printed() { Console::setCapture(nullptr); }
    const QStringList& values() const { return values_; }

private:
    QStringList values_;
};

TEST(HeadlessPathsTest, PrintsOnlyTheFileIdsOfTheFirstListWithFiles) {
    auto apps = std::make_shared<AnsweringSource>("apps", [](const QString&, QueryMode) {
        return QList<SearchHit>{
            makeHit("/usr/share/applications/berichte.desktop", "Berichte", 5000, "apps")};
    });
    auto recent = std::make_shared<AnsweringSource>("recent", [](const QString&, QueryMode) {
        return QList<SearchHit>{makeHit("/h/alt/bericht-2020.pdf", "bericht-2020.pdf", 4000, "recent")};
    });
    // The source names b before a, but score 20 outranks 10, so a is expected first.
    auto files = std::make_shared<AnsweringSource>("files", [](const QString&, QueryMode) {
        return QList<SearchHit>{makeHit("/h/b.pdf", "b.pdf", 10, "files"),
                                makeHit("/h/a.pdf", "a.pdf", 20, "files")};
    });
    const auto paths = HeadlessPaths::make(answeringSetup({apps, recent, files}));
    Printed printed;
    EXPECT_EQ(paths->run("bericht"), 0);
    // In list order, that is by score; even a recent document, itself a file, is not a file hit.
    EXPECT_EQ(printed.values(), QStringList({"/h/a.pdf", "/h/b.pdf"}));
}

TEST(HeadlessPathsTest, LaterListsArePrintedNoMore) {
    const auto paths = HeadlessPaths::make(answeringSetup({}));
    Printed printed;
    paths->engineDidUpdate({makeHit("/h/a", "a", 1, "files")}, std::nullopt, true); // stale: not yet
    paths->engineDidUpdate({makeHit("/x", "x", 1, "apps")}, std::nullopt, false);   // no file: not yet
    paths->engineDidUpdate({makeHit("/h/a", "a", 1, "files")}, std::nullopt, false);
    // Neither the repeated /h/a nor the new /h/b may appear now, since the list before has already
    // been printed.
    paths->engineDidUpdate({makeHit("/h/a", "a", 1, "files"), makeHit("/h/b", "b", 1, "files")}, std::nullopt,
                           false);
    EXPECT_EQ(printed.values(), QStringList({"/h/a"}));
}

TEST(HeadlessPathsTest, NothingFoundPrintsNothingAndSucceeds) {
    auto apps = std::make_shared<AnsweringSource>("apps", [](const QString&, QueryMode) {
        return QList<SearchHit>{makeHit("/usr/share/applications/a.desktop", "A", 5000, "apps")};
    });
    const auto paths = HeadlessPaths::make(answeringSetup({apps}));
    Printed printed;
    // An application hit is not a file, so the output stays empty while the status is still 0.
    EXPECT_EQ(paths->run("a"), 0);
    EXPECT_TRUE(printed.values().isEmpty());
}

} // namespace
