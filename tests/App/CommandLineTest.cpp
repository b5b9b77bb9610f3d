/*
 * Checks how a list of command-line words becomes a decision and what carrying out that decision
 * prints and returns. The decide step takes the words without the program name and yields a mode,
 * its operands and the search or typing settings; the execute step takes that decision plus a map
 * of handlers and returns an exit status. Tables of argument strings drive the decision tests,
 * while the output tests capture console lines and compare their text. The German wording is
 * therefore part of what is pinned here, and changing a message means changing its expectation
 * too.
 */
#include "App/CommandLine.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/Console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using CommandLine::Mode;

namespace {

// Collects console output for as long as the object lives. The capture is shared by the whole
// process, so declare it before the first call whose output matters and keep only one alive at a
// time.
struct Printed {
    QStringList lines;
    Printed() {
        // The callback holds a pointer to this object, so a Printed must stay where it was
        // constructed; a copy would not receive the lines.
        Console::setCapture([this](const QString& v) { lines << v; });
    }
    // The destructor body runs before the members are destroyed, so the callback is replaced while
    // the list it writes to still exists.
    ~Printed() { Console::setCapture({}); }
};

// Skipping empty parts turns "" into an empty list instead of a list with one empty word. An
// operand containing a blank can't be written this way; such a test has to pass its list directly.
QStringList words(const char* text) { return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// The name becomes part of the test's name, so googletest needs it to be unique in the table and
// made of letters, digits or underscores.
struct DispatchCase {
    const char* name;
    const char* args;
    Mode mode;
    QStringList operands;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// DispatchCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.args; }

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, choosesTheFirstModeInOrder) {
    const auto& c = GetParam();
    const auto d = CommandLine::decide(words(c.args));
    EXPECT_EQ(d.mode, c.mode) << c.args;
    EXPECT_EQ(d.operands, c.operands) << c.args;
}

// Precedence decides, not position: "--pick a b --paths x" gives paths with operand x although
// pick comes first. An option short of operands is passed over, so "--type abc --search" falls to
// type. A word after an option counts as its operand even with dashes, as in "--search --mode".
INSTANTIATE_TEST_SUITE_P(
    Table, Dispatch,
    ::testing::Values(
        DispatchCase{"noArguments", "", Mode::startApplication, {}},
        DispatchCase{"plainWordsAreIgnored", "hallo welt", Mode::startApplication, {}},
        DispatchCase{"helpWinsOverUnknown", "--bogus --help", Mode::help, {}},
        DispatchCase{"unknownAlsoBesideAValidMode", "--version --bogus", Mode::unknownArgument, {"--bogus"}},
        DispatchCase{"firstUnknownIsNamed", "--search x --nix --auch", Mode::unknownArgument, {"--nix"}},
        DispatchCase{"modeAndMsAloneStartTheApp", "--mode f --ms 5", Mode::startApplication, {}},
        DispatchCase{"versionBeforeTest", "--test --version", Mode::version, {}},
        DispatchCase{"searchAsLastWordIsSkipped", "--search", Mode::startApplication, {}},
        DispatchCase{"skippedSearchFallsToType", "--type abc --search", Mode::type, {"abc"}},
        DispatchCase{"operandMayStartWithDashes", "--search --mode", Mode::search, {"--mode"}},
        DispatchCase{"pathsBeforePick", "--pick a b --paths x", Mode::paths, {"x"}},
        DispatchCase{"pickNeedsTwoOperands", "--pick a", Mode::startApplication, {}},
        DispatchCase{"pickWithTwo", "--pick rech /a/b", Mode::pick, {"rech", "/a/b"}},
        DispatchCase{"wouldremoveWithoutOperandSkipped", "--wouldremove", Mode::startApplication, {}},
        DispatchCase{"clipsBeforeSearch", "--search x --clips", Mode::clips, {}},
        DispatchCase{"showWithoutText", "--show", Mode::show, {}},
        DispatchCase{"showWithText", "--show hallo", Mode::show, {"hallo"}},
        DispatchCase{"testBeforeEverythingButVersion", "--hotkeys --test", Mode::test, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// A prefix must match exactly, including case: f selects files, but F and the word auto are
// unknown. A missing value leaves auto_, and so does an unknown one, which changes the mode
// instead.
TEST(CommandLineModes, modeOfSearchResolvesByPrefix) {
    struct Row {
        const char* args;
        Mode mode;
        QueryMode searchMode;
    };
    const Row rows[] = {
        {"--search x", Mode::search, QueryMode::auto_},
        {"--search x --mode", Mode::search, QueryMode::auto_},
        {"--search x --mode f", Mode::search, QueryMode::files},
        {"--mode = --search 2+2", Mode::search, QueryMode::calculator},
        {"--search x --mode w", Mode::search, QueryMode::wach},
        {"--search x --mode F", Mode::unknownSearchMode, QueryMode::auto_},
        {"--search x --mode auto", Mode::unknownSearchMode, QueryMode::auto_},
    };
    for (const Row& r : rows) {
        const auto d = CommandLine::decide(words(r.args));
        EXPECT_EQ(d.mode, r.mode) << r.args;
        EXPECT_EQ(d.searchMode, r.searchMode) << r.args;
    }
}

// 60 is the fallback whenever the value is missing or doesn't parse as a whole. Signs are accepted
// and -5 is passed on unchanged, while the twenty-digit number exceeds 64 bits and falls back.
TEST(CommandLineModes, pausePerKeyIsStrictlyDecimal) {
    struct Row {
        const char* args;
        std::int64_t ms;
    };
    const Row rows[] = {
        {"--type abc", 60},          {"--type abc --ms", 60},          {"--type abc --ms 0", 0},
        {"--type abc --ms -5", -5},  {"--type abc --ms +7", 7},        {"--type abc --ms 12x", 60},
        {"--type abc --ms 1.5", 60}, {"--type abc --ms 99999999999999999999", 60},
    };
    for (const Row& r : rows) {
        const auto d = CommandLine::decide(words(r.args));
        EXPECT_EQ(d.mode, Mode::type) << r.args;
        EXPECT_EQ(d.msPerKey, r.ms) << r.args;
    }
    // A blank inside the operand is no number either.
    EXPECT_EQ(CommandLine::decide({"--type", "a", "--ms", " 5"}).msPerKey, 60);
}

TEST(CommandLineOutput, helpIsTheOptionTable) {
    Printed out;
    EXPECT_EQ(CommandLine::execute(CommandLine::decide({"--help"}), {}), 0);
    // Fifteen options plus a title and a closing line. The blank lines are newlines inside those
    // two entries, so they add nothing to the count. ASSERT ends the test here, before at() could
    // read past the end.
    ASSERT_EQ(out.lines.size(), 17);
    EXPECT_EQ(out.lines.front(), QStringLiteral("Tastlin — Launcher fuer Linux\n"));
    EXPECT_EQ(out.lines.at(1), QStringLiteral("  --help        diese Liste"));
    EXPECT_EQ(out.lines.at(2), QStringLiteral("  --version     Version und Buildnummer"));
    EXPECT_EQ(out.lines.at(5), QStringLiteral("  --pick        <begriff> <id> — eine Wahl aufzeichnen wie ein Enter im Fenster"));
    EXPECT_EQ(out.lines.at(7), QStringLiteral("  --wouldremove <programmpfad> — was eine Deinstallation faende (loescht nichts)"));
    EXPECT_EQ(out.lines.at(15), QStringLiteral("  --test        Selbsttest inklusive Chaos-Test"));
    EXPECT_EQ(out.lines.back(), QStringLiteral("\nOhne Argument startet das Fenster."));
    // Every option the help names is accepted.
    for (const auto& flag : CommandLine::knownFlags())
        EXPECT_NE(CommandLine::decide({flag.option}).mode, Mode::unknownArgument) << flag.option.toStdString();
}

// Ties the option table to the help and to the decision, so a new option needs its row, a
// precedence of its own and a mode no other row uses.
TEST(CommandLineTable, everyOptionModeHasOneRowThatHelpListsAndDecideChooses) {
    const auto& flags = CommandLine::knownFlags();
    const QStringList help = CommandLine::helpLines();
    ASSERT_EQ(help.size(), flags.size() + 2);
    std::set<int> precedences;
    for (qsizetype i = 0; i < flags.size(); ++i) {
        const auto& flag = flags.at(i);
        // The title occupies index 0, which shifts each option's help line by one.
        EXPECT_TRUE(help.at(i + 1).startsWith(QStringLiteral("  ") + flag.option + QLatin1Char(' ')))
            << flag.option.toStdString();
        // Inserting a value already in the set returns false, so two options sharing a precedence
        // fail here.
        EXPECT_TRUE(precedences.insert(flag.precedence).second) << flag.option.toStdString();
        // Alone and with words enough after it, an option chooses its own mode.
        EXPECT_EQ(CommandLine::decide({flag.option, "a", "b"}).mode, flag.mode) << flag.option.toStdString();
    }
    // The modes run from the window or from a usage error have no row; every other one has exactly one.
    const std::set<Mode> rowless{Mode::unknownArgument, Mode::unknownSearchMode, Mode::startApplication};
    // Counts through the enumerators as integers, which relies on startApplication being the last
    // one. A mode added after it would escape this check.
    for (int m = 0; m <= int(Mode::startApplication); ++m) {
        const auto rows = std::count_if(flags.begin(), flags.end(), [&](const auto& f) { return int(f.mode) == m; });
        EXPECT_EQ(rows, rowless.count(Mode(m)) ? 0 : 1) << "mode " << m;
    }
}

TEST(CommandLineOutput, aModeWithoutHandlerNamesItsOption) {
    Printed out;
    EXPECT_EQ(CommandLine::execute(CommandLine::decide({"--pick", "q", "id"}), {}), 2);
    // An entry holding an empty function is treated like an absent one. Starting the window has no
    // option to name, so the message says Fenster.
    EXPECT_EQ(CommandLine::execute(CommandLine::decide({}), {{Mode::pick, {}}}), 2);
    ASSERT_EQ(out.lines.size(), 2);
    EXPECT_EQ(out.lines.at(0), QStringLiteral("Dieser Modus ist in diesem Build nicht enthalten: --pick"));
    EXPECT_EQ(out.lines.at(1), QStringLiteral("Dieser Modus ist in diesem Build nicht enthalten: Fenster"));
}

TEST(CommandLineOutput, usageErrorsExitTwoWithTheirText) {
    Printed out;
    EXPECT_EQ(CommandLine::execute(CommandLine::decide({"--bogus"}), {}), 2);
    EXPECT_EQ(CommandLine::execute(CommandLine::decide({"--search", "x", "--mode", "q"}), {}), 2);
    ASSERT_EQ(out.lines.size(), 2);
    EXPECT_EQ(out.lines.at(0), QStringLiteral("Unbekanntes Argument: --bogus\nBekannte Argumente zeigt --help."));
    EXPECT_EQ(out.lines.at(1), QStringLiteral("Unbekannter Modus \"q\". Bekannt: f d o a = v p s i w"));
}

TEST(CommandLineOutput, versionWithAndWithoutBuild) {
    Printed out;
    AppIdentity::overrideVersion(QStringLiteral("1.4.2"), QStringLiteral("87"));
    CommandLine::execute(CommandLine::decide({"--version", "--test"}), {});
    AppIdentity::overrideVersion(QStringLiteral("1.4.2"), QString());
    CommandLine::execute(CommandLine::decide({"--version"}), {});
    AppIdentity::overrideVersion(QString(), QString());
    CommandLine::execute(CommandLine::decide({"--version"}), {});
    // The override outlives each call, so it is lifted before the assertions: a failing ASSERT
    // returns at once and would leave it set for later tests.
    AppIdentity::overrideVersion(std::nullopt, std::nullopt);
    ASSERT_EQ(out.lines.size(), 3);
    EXPECT_EQ(out.lines.at(0), QStringLiteral("Tastlin 1.4.2 (Build 87)"));
    EXPECT_EQ(out.lines.at(1), QStringLiteral("Tastlin 1.4.2 (Build ?)"));
    EXPECT_TRUE(out.lines.at(2).startsWith(QStringLiteral("Tastlin — Version unbekannt: ")));
}

// The handler's 0 becomes the exit status, where the same arguments without a handler give 2.
TEST(CommandLineOutput, handlersReceiveTheirDecisionAndReturnTheStatus) {
    QStringList seen;
    CommandLine::Handlers handlers{{Mode::pick, [&](const CommandLine::Decision& d) {
                                        seen = d.operands;
                                        return 0;
                                    }}};
    EXPECT_EQ(CommandLine::execute(CommandLine::decide({"--pick", "q", "id"}), handlers), 0);
    EXPECT_EQ(seen, (QStringList{"q", "id"}));
}

} // namespace
