/*
 * Checks the text snippets from both sides: finding and filling the placeholders in a text, and
 * keeping the list in the sealed store. The placeholder tests are tables of cases that call
 * prompts and expand without any file. The list tests run Snippets on the real SecureStore with a
 * fake keychain, where two layers remember things: Snippets its list, the store its key. Both have
 * to be reset together to play a new start, otherwise a test would see the cache instead of the
 * file.
 */
#include "Core/Clipboard/SecureStore.h"
#include "Core/Clipboard/Snippets.h"
#include "Platform/Clock.h"
#include "doubles/Platform/Storage/FakeKeychain.h"
#include "support/TestSecureStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

struct PromptCase {
    const char* behaviour;
    QString text;
    QStringList questions;
};
// GoogleTest finds this overload through the type's namespace and prints the sentence for a
// failing case, instead of the raw bytes of the struct.
void PrintTo(const PromptCase& c, std::ostream* os) {
    *os << c.behaviour;
}

class Prompts : public ::testing::TestWithParam<PromptCase> {};

TEST_P(Prompts, findTheDistinctQuestionsInOrder) {
    EXPECT_EQ(Snippets::prompts(GetParam().text), GetParam().questions);
}

// Only eingabe placeholders ask something. {{datum}} yields no question because it is filled
// without the user. Questions are compared exactly, so " Dein Name " and "dein name" count as two.
INSTANTIATE_TEST_SUITE_P(
    Cases, Prompts,
    ::testing::Values(PromptCase{"repeated questions are asked once, in order of first appearance",
                                 "{{eingabe:Kunde}} / {{eingabe:Betrag}} / {{eingabe:Kunde}}",
                                 {"Kunde", "Betrag"}},
                      PromptCase{"an empty question is a question", "Hallo {{eingabe:}}!", {""}},
                      PromptCase{"an unclosed question is none", "Hallo {{eingabe:Name", {}},
                      PromptCase{"questions keep their blanks and case",
                                 "{{eingabe: Dein Name }}{{eingabe:dein name}}",
                                 {" Dein Name ", "dein name"}},
                      PromptCase{"the marker is case-sensitive", "{{Eingabe:Name}} {{datum}}", {}},
                      PromptCase{"the question ends at the first closing brace", "{{eingabe:a}b}}", {"a"}}));

// The answers are keyed by the exact text of the question, which may be empty. A clipboard of
// nullopt means that there is no text to insert.
struct ExpandCase {
    const char* behaviour;
    QString text;
    QHash<QString, QString> answers;
    std::optional<QString> clipboard;
    QString expected;
};
void PrintTo(const ExpandCase& c, std::ostream* os) {
    *os << c.behaviour;
}

class Expand : public ::testing::TestWithParam<ExpandCase> {};

// The time is passed in, so the results do not depend on the day of the run. The 59 seconds show
// that {{zeit}} cuts off and does not round: 14:22:59 becomes 14:22.
TEST_P(Expand, fillsThePlaceholders) {
    const auto& c = GetParam();
    const QDateTime now(QDate(2026, 8, 10), QTime(14, 22, 59));
    EXPECT_EQ(Snippets::expand(c.text, c.answers, c.clipboard, now), c.expected);
}

// The text is gone through once, and what has been inserted is not searched again. With A answered
// by "{{eingabe:B}}" and B by "b", "{{eingabe:A}} {{eingabe:B}}" gives "{{eingabe:B}} b";
// replacing one placeholder after the other would give "b b". The same rule keeps placeholders in
// copied text from being filled, and an answer that contains its own question from growing without
// end.
INSTANTIATE_TEST_SUITE_P(
    Cases, Expand,
    ::testing::Values(
        ExpandCase{"the full example",
                   "Guten Tag {{eingabe:Name}}, am {{datum}} um {{zeit}}: {{zwischenablage}}",
                   {{"Name", "A"}},
                   QString("B"),
                   "Guten Tag A, am 10.08.2026 um 14:22: B"},
        ExpandCase{"unknown placeholders stay and unanswered questions leave nothing",
                   "Hallo {{eingabe:Name}}, {{unbekannt}}",
                   {},
                   std::nullopt,
                   "Hallo , {{unbekannt}}"},
        ExpandCase{"no clipboard text leaves nothing", "[{{zwischenablage}}]", {}, std::nullopt, "[]"},
        ExpandCase{"date and time inside the clipboard text stay",
                   "{{zwischenablage}}",
                   {},
                   QString("{{datum}} {{zeit}}"),
                   "{{datum}} {{zeit}}"},
        ExpandCase{"a question inside the clipboard text stays as it is",
                   "{{zwischenablage}}",
                   {{"X", "y"}},
                   QString("{{eingabe:X}}"),
                   "{{eingabe:X}}"},
        ExpandCase{"an answer holding a later question goes in as it is",
                   "{{eingabe:A}} {{eingabe:B}}",
                   {{"A", "{{eingabe:B}}"}, {"B", "b"}},
                   std::nullopt,
                   "{{eingabe:B}} b"},
        ExpandCase{"an answer holding its own question is not expanded again",
                   "{{eingabe:A}}{{eingabe:A}}",
                   {{"A", "{{eingabe:A}}{{eingabe:A}}{{datum}}"}},
                   std::nullopt,
                   "{{eingabe:A}}{{eingabe:A}}{{datum}}{{eingabe:A}}{{eingabe:A}}{{datum}}"},
        ExpandCase{"a broken question before a placeholder leaves that one working",
                   "{{eingabe:a}{{datum}} {{{zeit}}",
                   {{"a", "x"}},
                   std::nullopt,
                   "{{eingabe:a}10.08.2026 {14:22"},
        ExpandCase{"an unclosed question is neither asked nor removed",
                   "Hallo {{eingabe:Name",
                   {{"Name", "x"}},
                   std::nullopt,
                   "Hallo {{eingabe:Name"},
        ExpandCase{
            "an empty question can be answered", "<{{eingabe:}}>", {{"", "leer"}}, std::nullopt, "<leer>"},
        ExpandCase{"every occurrence is replaced",
                   "{{datum}}/{{datum}} {{eingabe:N}}{{eingabe:N}}",
                   {{"N", "n"}},
                   std::nullopt,
                   "10.08.2026/10.08.2026 nn"}));

// The real sealed store with a keyring in memory, as the installed program runs it.
class SnippetList : public ::testing::Test {
protected:
    void SetUp() override {
        TestSecureStore::open(keychain, clock);
        Snippets::resetForTesting();
    }
    void TearDown() override {
        TestSecureStore::close();
        Snippets::resetForTesting();
    }
    // A new process start: nothing cached, nothing read yet.
    void restart() {
        TestSecureStore::restart(keychain, clock);
        Snippets::resetForTesting();
    }
    QByteArray fileBytes() {
        QFile file(SecureStore::directory() + "/snippets.enc");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Reads the file past the cache of Snippets. The made-up snippet "nichts" stands for a failed
    // read, so that it cannot be taken for a stored empty list.
    QList<Snippet> stored() {
        return SecureStore::read<Snippet>(Snippets::fileName).value_or(QList<Snippet>{{"", "nichts", ""}});
    }

    // GoogleTest builds a new fixture for each test, so every test starts without a key. Within a
    // test the object outlives restart(), and so does the key in it.
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1.7e9);
};

const Snippet mine{"sig", "Signatur", "Gruß, {{eingabe:Wer}}"};

// Showing the defaults must not create a file, since that would turn them into a list the user
// seems to have saved.
TEST_F(SnippetList, withoutAFileTheDefaultsAreShownAndNotWritten) {
    const auto list = Snippets::all();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].abbreviation, "mfg");
    EXPECT_EQ(list[1].abbreviation, "datum");
    EXPECT_EQ(list[2].abbreviation, "antwort");
    EXPECT_EQ(list[0].content, "Mit freundlichen Grüßen\n\n{{eingabe:Dein Name}}");
    EXPECT_FALSE(QFile::exists(SecureStore::directory() + "/snippets.enc"));
}

TEST_F(SnippetList, anUnreadableFileGivesTheDefaults) {
    // These rows go through writeJson and are sealed properly, so the file opens and only its
    // shape is wrong. In the second row one good snippet stands beside a bad one: the whole list
    // is refused, not shortened to the good part.
    const struct {
        const char* behaviour;
        QJsonValue value;
    } rows[] = {
        {"not a list", QJsonObject{{"abbreviation", "a"}, {"title", "b"}, {"content", "c"}}},
        {"a snippet without content",
         QJsonArray{QJsonObject{{"abbreviation", "a"}, {"title", "b"}, {"content", "c"}},
                    QJsonObject{{"abbreviation", "a"}, {"title", "b"}}}},
        {"a field that is no string",
         QJsonArray{QJsonObject{{"abbreviation", "a"}, {"title", "b"}, {"content", 3}}}},
    };
    for (const auto& row : rows) {
        SecureStore::writeJson(row.value, Snippets::fileName);
        // Without this, all() would answer from the list cached in the round before and never look
        // at the new file.
        restart();
        EXPECT_EQ(Snippets::all(), Snippets::defaults()) << row.behaviour;
    }
    TestSupport::writeFile(SecureStore::directory() + "/snippets.enc", "not sealed at all");
    restart();
    EXPECT_EQ(Snippets::all(), Snippets::defaults()) << "a file that does not open";
}

TEST_F(SnippetList, theFileIsReadOnceAndTheCacheReplacedBySetAll) {
    const QList<Snippet> list{mine, {"", "Nur Titel", "Zeile 1\nZeile 2 – äöü ✓"}};
    SecureStore::write(list, Snippets::fileName);
    restart();
    EXPECT_EQ(Snippets::all(), list);
    const int lookups = keychain->lookups;
    EXPECT_EQ(Snippets::all(), list);
    EXPECT_EQ(keychain->lookups, lookups) << "the second reading comes from the cache";
    // An empty list is a valid cache. It must not be taken for "not loaded yet", which would bring
    // the file's list or the defaults back.
    Snippets::setAll({});
    EXPECT_TRUE(Snippets::all().isEmpty());
}

TEST_F(SnippetList, saveWritesTheListAndMakesItTheCache) {
    // Loads the defaults into the cache first, so the save has to replace them and not add to
    // them.
    Snippets::all();
    EXPECT_EQ(Snippets::save({mine}), QList<Snippet>{mine});
    EXPECT_EQ(stored(), QList<Snippet>{mine});
    EXPECT_EQ(Snippets::all(), QList<Snippet>{mine});
}

// Follows a user who saves while the keyring is locked. The list on screen then holds only
// defaults, and writing it would destroy the stored snippets.
TEST_F(SnippetList, aFileReadWithoutTheKeyIsNeverOverwritten) {
    const Snippet storedMfg{"mfg", "Meine Grußformel", "Viele Grüße"};
    SecureStore::write(QList<Snippet>{storedMfg}, Snippets::fileName);
    const QByteArray sealed = fileBytes();
    restart();
    keychain->lookupStatus = Keychain::interactionNotAllowed; // the keyring is locked
    EXPECT_EQ(Snippets::all(), Snippets::defaults()) << "shown, but only for display";

    Snippets::save({Snippets::defaults()[0], mine});
    // A new sealing would change the bytes even for the same list, so equality rules out any
    // write.
    EXPECT_EQ(fileBytes(), sealed) << "nothing is written without the key";

    // The key is back: the stored snippets come first, new ones are added, nothing stored is lost.
    clock->advance(300);
    keychain->lookupStatus.reset();
    // Snippets are matched by id. The default and the stored one are both "mfg", and the stored
    // text wins; "sig" is not in the file and is added behind it.
    EXPECT_EQ(Snippets::save({Snippets::defaults()[0], mine}), (QList<Snippet>{storedMfg, mine}));
    EXPECT_EQ(stored(), (QList<Snippet>{storedMfg, mine}));
    EXPECT_EQ(Snippets::all(), (QList<Snippet>{storedMfg, mine}));

    // The merge has been done, so leaving out "mfg" now counts as deleting it.
    Snippets::save({mine});
    EXPECT_EQ(stored(), QList<Snippet>{mine}) << "once read, the file holds what the user keeps";
}

// The title steps in only when the abbreviation is empty, so a snippet without one can still be
// told from others.
TEST(SnippetIdentity, isTheAbbreviationElseTheTitle) {
    EXPECT_EQ((Snippet{"mfg", "Grußformel", ""}).id(), "mfg");
    EXPECT_EQ((Snippet{"", "Grußformel", ""}).id(), "Grußformel");
    // Known and kept: a repeated abbreviation repeats the id; the snippets tab refuses such duplicates.
    EXPECT_EQ((Snippet{"mfg", "A", ""}).id(), (Snippet{"mfg", "B", ""}).id());
}

} // namespace
