/*
 * Types text into a headless run key by key and checks what the source is asked, which lines are
 * printed and which status comes back. Each test builds the run around a recording source,
 * installs Printed, calls run() and then reads the source's asked() list or the captured lines.
 * The second argument of run() shapes the output: with 0 the final list arrives only after the
 * typing is over, with a pause each list arrives between two keys.
 */
#include "App/Modes/HeadlessTyping.h"
#include "Platform/Console.h"
#include "support/AnsweringSource.h"

#include <gtest/gtest.h>

namespace {

class Printed {
public:
    Printed() {
        Console::setCapture([this](const QString& value) { values_ << value; });
    }
    ~Printed() { Console::setCapture(nullptr); }
    // One captured value may hold several lines, so all are joined and split again, and the tests
    // need not know how the output was grouped. With nothing captured the result is one empty
    // string, which keeps last() valid.
    QStringList lines() const { return values_.join(QLatin1Char('\n')).split(QLatin1Char('\n')); }

private:
    QStringList values_;
};

const QString rule60(60, QLatin1Char('-'));

// Files whose name holds the text, in the file modes only.
std::shared_ptr<AnsweringSource> fileSource() {
    // The text is compared as typed with a lower-cased name, so tests have to type lower case. "b"
    // and "be" find both files with Bericht.pdf on top, "ber" finds only Bericht.pdf and "bel"
    // only Beleg.txt.
    return std::make_shared<AnsweringSource>("files", [](const QString& text, QueryMode mode) {
        QList<SearchHit> hits;
        if (mode != QueryMode::files) return hits;
        for (const QString& name : {QStringLiteral("Bericht.pdf"), QStringLiteral("Beleg.txt")})
            if (name.toLower().contains(text))
                hits << makeHit("/h/" + name, name, 100 - hits.size(), "files");
        return hits;
    });
}

using Asked = QList<QPair<QString, QueryMode>>;

TEST(HeadlessTypingTest, APrefixTypedFirstSwitchesTheModeAsInTheLauncher) {
    const auto files = fileSource();
    const auto typing = HeadlessTyping::make(answeringSetup({files}));
    Printed printed;
    EXPECT_EQ(typing->run("f ber", 0), 0);
    // "f" alone is a general search; "f " switches to files with nothing to look for yet.
    EXPECT_EQ(files->asked(), Asked({{"f", QueryMode::auto_},
                                     {"b", QueryMode::files},
                                     {"be", QueryMode::files},
                                     {"ber", QueryMode::files}}));
    // "b" and "be" would have shown two hits, but without a pause they leave no line of their own.
    // The list for "ber" is printed after the end of the input.
    EXPECT_EQ(printed.lines(), QStringList({
                                   "Tippe: \"f ber\" (0 ms pro Taste)",
                                   rule60,
                                   "    0 Treffer   oben: —",
                                   "--- Eingabe fertig, warte auf ausstehende Wellen ---",
                                   "    1 Treffer   oben: Bericht.pdf",
                                   rule60,
                                   "Endstand: 1 Treffer",
                               }));
}

TEST(HeadlessTypingTest, EveryUserPerceivedCharacterIsOneKey) {
    struct Case {
        const char* behaviour;
        QString text;
        QStringList typed;
    };
    // Splitting by UTF-16 unit would type far more keys: the thumb with its skin tone has four
    // units, the family eight, and the e with its accent two. The accent must arrive together with
    // its letter, so "Cafe" alone is never asked for.
    const QList<Case> cases{
        {"an emoji with a skin tone", "a👍🏽b", {"a", "a👍🏽", "a👍🏽b"}},
        {"a family emoji joined by zero-width joiners",
         "👨‍👩‍👧x",
         {"👨‍👩‍👧", "👨‍👩‍👧x"}},
        {"a letter with a combining accent", "Cafe\u0301!", {"C", "Ca", "Caf", "Cafe\u0301", "Cafe\u0301!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // It finds nothing in any mode; the test needs only the texts it was asked for.
        auto any = std::make_shared<AnsweringSource>(
            "apps", [](const QString&, QueryMode) { return QList<SearchHit>{}; });
        const auto typing = HeadlessTyping::make(answeringSetup({any}));
        Printed printed;
        typing->run(c.text, 0);
        QStringList typed;
        for (const auto& [text, mode] : any->asked())
            typed << text;
        EXPECT_EQ(typed, c.typed);
    }
}

TEST(HeadlessTypingTest, TheExitStatusTellsWhetherTheLastListHadHits) {
    struct Case {
        const char* behaviour;
        QString text;
        int status;
        QString last;
    };
    // "f belx" passes "be" with two hits and "bel" with one, yet ends in status 1 because "belx"
    // matches no name. "zzz" has no prefix, so it never reaches the file mode, the one mode in
    // which the source has hits.
    const QList<Case> cases{
        {"hits at the end", "f bel", 0, "Endstand: 1 Treffer"},
        {"hits on the way but none at the end", "f belx", 1, "Endstand: 0 Treffer"},
        {"no source answers at all", "zzz", 1, "Endstand: 0 Treffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const auto typing = HeadlessTyping::make(answeringSetup({fileSource()}));
        Printed printed;
        EXPECT_EQ(typing->run(c.text, 0), c.status);
        EXPECT_EQ(printed.lines().last(), c.last);
    }
}

TEST(HeadlessTypingTest, APauseTurnsTheLoopAfterEveryKey) {
    const auto files = fileSource();
    const auto typing = HeadlessTyping::make(answeringSetup({files}));
    Printed printed;
    EXPECT_EQ(typing->run("f bel", 5), 0);
    // Each key's list arrives before the next key, so every prefix prints its own line while typing.
    EXPECT_EQ(printed.lines(), QStringList({
                                   "Tippe: \"f bel\" (5 ms pro Taste)",
                                   rule60,
                                   "    0 Treffer   oben: —",
                                   "    0 Treffer   oben: —",
                                   "    2 Treffer   oben: Bericht.pdf",
                                   "    2 Treffer   oben: Bericht.pdf",
                                   "    1 Treffer   oben: Beleg.txt",
                                   "--- Eingabe fertig, warte auf ausstehende Wellen ---",
                                   rule60,
                                   "Endstand: 1 Treffer",
                               }));
}

} // namespace
