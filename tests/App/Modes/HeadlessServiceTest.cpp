// The running program answers a command line's search with exactly what the command line would print.
#include "App/Modes/HeadlessService.h"
#include "App/Modes/HeadlessPaths.h"
#include "App/Modes/HeadlessSearch.h"
#include "App/Modes/HeadlessTyping.h"
#include "Platform/Console.h"
#include "support/AnsweringSource.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// Console output lands in values for as long as an instance lives. The capture holds this, so the
// object has to stay where it was built.
struct Printed {
    QStringList values;
    Printed() {
        Console::setCapture([this](const QString& value) { values << value; });
    }
    ~Printed() { Console::setCapture(nullptr); }
};

// Files whose name holds the text. One source only: the lists published in between would otherwise
// depend on which source answers first.
QList<std::shared_ptr<AnsweringSource>> sources() {
    // Scores fall by one per hit: "be" finds both names and gives Bericht.pdf 100 and the other
    // 99, while "ber" finds just the first. The line feed in the second name brings a name with a
    // line break into the comparison.
    return {std::make_shared<AnsweringSource>("files", [](const QString& text, QueryMode) {
        QList<SearchHit> hits;
        for (const QString& name : {QStringLiteral("Bericht.pdf"), QStringLiteral("Beleg\n.txt")})
            if (name.toLower().contains(text.toLower()))
                hits << makeHit("/h/" + name, name, 100 - hits.size(), "files", "~/h");
        return hits;
    })};
}

TEST(HeadlessServiceTest, TheRunningProgramAnswersWhatTheCommandLinePrints) {
    struct Case {
        const char* behaviour;
        Bus::Request request;
        std::function<int(HeadlessSetup)> local;
    };
    // Each case names the same arguments twice, once in the bus request and once in the direct
    // call, and both must be changed together. "zz" is in neither name, so it covers the empty
    // list and its status.
    const QList<Case> cases{
        {"paths", HeadlessService::pathsRequest("be"),
         [](HeadlessSetup setup) { return HeadlessPaths::make(std::move(setup))->run("be"); }},
        {"paths, nothing found", HeadlessService::pathsRequest("zz"),
         [](HeadlessSetup setup) { return HeadlessPaths::make(std::move(setup))->run("zz"); }},
        {"search in a forced mode", HeadlessService::searchRequest("ber", QueryMode::files),
         [](HeadlessSetup setup) {
             return HeadlessSearch::make(std::move(setup))->run("ber", QueryMode::files);
         }},
        {"typing", HeadlessService::typeRequest("f be", 0),
         [](HeadlessSetup setup) { return HeadlessTyping::make(std::move(setup))->run("f be", 0); }},
        {"typing, nothing found", HeadlessService::typeRequest("zz", 0),
         [](HeadlessSetup setup) { return HeadlessTyping::make(std::move(setup))->run("zz", 0); }},
    };
    for (const Case& c : cases) {
        Printed printed;
        // The direct run goes first because its output and status are what the answer is measured
        // by. Each side gets a fresh setup with fresh sources, so nothing the first run left
        // behind can reach the second.
        const int status = c.local(answeringSetup(sources()));
        const QStringList expected = printed.values;
        // Emptied here so that whatever is found after answer() must have been printed by answer()
        // itself.
        printed.values.clear();
        const Bus::Answer answer = HeadlessService::answer(c.request, answeringSetup(sources()));
        EXPECT_TRUE(printed.values.isEmpty()) << c.behaviour << ": the running program prints nothing itself";
        EXPECT_EQ(answer.lines, expected) << c.behaviour;
        EXPECT_EQ(answer.status, status) << c.behaviour;
    }
}

TEST(HeadlessServiceTest, ARequestFromAnotherVersionIsRefusedWithAReason) {
    // The first request has an unknown word in its first field. The second has "search" there and
    // fails on "zz" in the third.
    for (const Bus::Request& request :
         {Bus::Request{"suche", "x", {}, 0}, Bus::Request{"search", "x", "zz", 0}}) {
        const Bus::Answer answer = HeadlessService::answer(request, answeringSetup(sources()));
        EXPECT_EQ(answer.status, 2);
        ASSERT_EQ(answer.lines.size(), 1);
        EXPECT_TRUE(answer.lines.first().startsWith("Unbekannte Anfrage an die laufende Tastlin: "));
    }
}

TEST(HeadlessServiceTest, TheCommandLineWaitsAtLeastAsLongAsTheModeDoes) {
    // Three keys at 1000 ms make the 3 seconds, though the string has four UTF-16 units: the emoji
    // takes two of them.
    const struct {
        Bus::Request request;
        double seconds;
    } cases[] = {
        {HeadlessService::pathsRequest("x"), HeadlessPaths::waitSeconds},
        {HeadlessService::searchRequest("x", QueryMode::auto_), HeadlessSearch::waitSeconds},
        {HeadlessService::typeRequest("ä🧾x", 1000), 3 + HeadlessTyping::finalWaitSeconds},
    };
    for (const auto& c : cases)
        EXPECT_GT(HeadlessService::answerTimeoutMilliseconds(c.request), c.seconds * 1000)
            << c.request.mode.toStdString();
    // A pause this long does not fit an int. The result has to stop at INT_MAX, since a wrapped
    // value could be a short or negative wait.
    EXPECT_EQ(HeadlessService::answerTimeoutMilliseconds(HeadlessService::typeRequest("x", INT64_MAX / 2)),
              INT_MAX);
}

} // namespace
