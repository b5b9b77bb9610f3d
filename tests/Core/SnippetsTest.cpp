/*
 * Checks how snippets find their questions, fill their placeholders, and load and save their list.
 * The first two parts are tables of cases run through parameterised tests, each case carrying a
 * sentence that names the behaviour. The list tests put a FakeStorage behind Snippets, whose
 * storage and cached list are shared by the whole process. SetUp therefore installs the fake
 * before each test and TearDown removes it before the fake is destroyed.
 */
#include "Core/Snippets.h"

#include <gtest/gtest.h>

namespace {

struct PromptCase {
    const char* behaviour;
    QString text;
    QStringList questions;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PromptCase. A failing case then shows its sentence and not the raw bytes of the struct.
void PrintTo(const PromptCase& c, std::ostream* os) {
    *os << c.behaviour;
}

class Prompts : public ::testing::TestWithParam<PromptCase> {};

// The lists are compared with their order, so sorting the questions or repeating one fails as much
// as missing one.
TEST_P(Prompts, findTheDistinctQuestionsInOrder) {
    EXPECT_EQ(Snippets::prompts(GetParam().text), GetParam().questions);
}

// In "{{eingabe:a}b}}" the first single brace already ends the question, giving "a". Without any
// closing brace there is no question at all, and blanks and letter case are kept, so " Dein Name "
// and "dein name" are two questions.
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

// An answer that is missing from the hash and a clipboard of nullopt both expand to nothing, while
// a placeholder of unknown name stays as text.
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

TEST_P(Expand, fillsThePlaceholders) {
    const auto& c = GetParam();
    // The 59 seconds show that the time is cut and not rounded: 14:22:59 must print as 14:22.
    const QDateTime now(QDate(2026, 8, 10), QTime(14, 22, 59));
    EXPECT_EQ(Snippets::expand(c.text, c.answers, c.clipboard, now), c.expected);
}

// The results pin the order of the steps. Date and time come before the clipboard text, so
// {{datum}} inside that text stays. The questions come after it, so {{eingabe:X}} inside it is
// answered. Questions are then filled one after the other: A's answer may bring in {{eingabe:B}},
// which is still to come and becomes "b", but when B's answer brings back {{eingabe:A}}, A has had
// its turn and the placeholder is removed, leaving "a-".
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
        ExpandCase{"a question inside the clipboard text is answered",
                   "{{zwischenablage}}",
                   {{"X", "y"}},
                   QString("{{eingabe:X}}"),
                   "y"},
        ExpandCase{"an answer reaching a later question is filled",
                   "{{eingabe:A}} {{eingabe:B}}",
                   {{"A", "{{eingabe:B}}"}, {"B", "b"}},
                   std::nullopt,
                   "b b"},
        ExpandCase{"an answer bringing back an earlier question leaves nothing",
                   "{{eingabe:A}}-{{eingabe:B}}",
                   {{"A", "a"}, {"B", "{{eingabe:A}}"}},
                   std::nullopt,
                   "a-"},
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

// A storage that counts its reads and keeps what was written.
struct FakeStorage {
    // Empty means that reading gives nothing. Together with exists this tells a missing file
    // (false) from one that is there but cannot be read (true).
    std::optional<QByteArray> contents;
    bool exists = false;
    int reads = 0;
    QList<QByteArray> written;

    // The three functions hold a pointer to this object, so they see later changes to its fields,
    // and the object must neither move nor die while they are installed.
    Snippets::Storage storage() {
        return {[this]() -> std::optional<QByteArray> {
                    ++reads;
                    return contents;
                },
                [this](const QByteArray& bytes) { written << bytes; }, [this] { return exists; }};
    }
};

class SnippetList : public ::testing::Test {
protected:
    void SetUp() override { Snippets::setStorage(fake.storage()); }
    void TearDown() override { Snippets::setStorage({}); }
    FakeStorage fake;
};

const Snippet mine{"sig", "Signatur", "Gruß, {{eingabe:Wer}}"};

// The fake starts with no contents and exists set to false, which is a first start. Showing the
// defaults must not create the file.
TEST_F(SnippetList, withoutAFileTheDefaultsAreShownAndNotWritten) {
    const auto list = Snippets::all();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].abbreviation, "mfg");
    EXPECT_EQ(list[1].abbreviation, "datum");
    EXPECT_EQ(list[2].abbreviation, "antwort");
    EXPECT_EQ(list[0].content, "Mit freundlichen Grüßen\n\n{{eingabe:Dein Name}}");
    EXPECT_TRUE(fake.written.isEmpty());
}

// A list is accepted whole or not at all: in the third row the first snippet is complete, yet the
// second one without content rejects both.
TEST_F(SnippetList, anUnreadableFileGivesTheDefaults) {
    const struct {
        const char* behaviour;
        QByteArray contents;
    } rows[] = {
        {"not JSON", "{{{"},
        {"not an array", R"({"abbreviation":"a","title":"b","content":"c"})"},
        {"a snippet without content",
         R"([{"abbreviation":"a","title":"b","content":"c"},{"abbreviation":"a","title":"b"}])"},
        {"a field that is no string", R"([{"abbreviation":"a","title":"b","content":3}])"},
    };
    for (const auto& row : rows) {
        fake.contents = row.contents;
        // all() keeps what it read first, and that is the defaults in each row. Without setting
        // the storage again a later row could pass without its contents being looked at.
        Snippets::setStorage(fake.storage());
        EXPECT_EQ(Snippets::all(), Snippets::defaults()) << row.behaviour;
    }
}

TEST_F(SnippetList, theFileIsReadOnceAndTheCacheReplacedBySetAll) {
    fake.contents = Snippets::encode({mine});
    fake.exists = true;
    Snippets::setStorage(fake.storage());
    EXPECT_EQ(Snippets::all(), QList<Snippet>{mine});
    EXPECT_EQ(Snippets::all(), QList<Snippet>{mine});
    EXPECT_EQ(fake.reads, 1);
    // An empty list is a real value for the cache and not a sign that nothing was loaded, so the
    // read count stays at 1.
    Snippets::setAll({});
    EXPECT_TRUE(Snippets::all().isEmpty());
    EXPECT_EQ(fake.reads, 1);
}

TEST_F(SnippetList, encodeAndDecodeKeepOrderAndText) {
    // The second snippet covers an empty abbreviation, a line break and characters outside ASCII.
    const QList<Snippet> list{mine, {"", "Nur Titel", "Zeile 1\nZeile 2 – äöü ✓"}};
    EXPECT_EQ(Snippets::decode(Snippets::encode(list)), list);
}

TEST_F(SnippetList, saveWritesAFileThatWasReadOrIsMissing) {
    Snippets::all();
    // save() returns the refusal text, so an empty result means the list was written.
    EXPECT_FALSE(Snippets::save({mine}));
    ASSERT_EQ(fake.written.size(), 1);
    EXPECT_EQ(Snippets::decode(fake.written[0]), QList<Snippet>{mine});
    EXPECT_EQ(Snippets::all(), QList<Snippet>{mine});
}

TEST_F(SnippetList, aFileReadWithoutTheKeyIsNeverOverwritten) {
    fake.exists = true; // sealed, but the key is missing: reading gives nothing
    Snippets::setStorage(fake.storage());
    EXPECT_EQ(Snippets::all(), Snippets::defaults());

    // The file exists but gave nothing to read, so writing would replace snippets the user cannot
    // see. save() refuses, and keeps the new list in the cache only.
    const auto refusal = Snippets::save({mine});
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->contains("Schlüssel fehlt"));
    EXPECT_TRUE(fake.written.isEmpty());
    EXPECT_EQ(Snippets::all(), QList<Snippet>{mine}) << "the change lives on in memory";

    // The key is back: the stored snippets come first, new ones are added, nothing stored is lost.
    const Snippet stored{"mfg", "Meine Grußformel", "Viele Grüße"};
    fake.contents = Snippets::encode({stored});
    // This save can read the file for the first time and merges. The default with abbreviation
    // "mfg" has the same id as the stored snippet and gives way to it, while mine is new and goes
    // to the end.
    EXPECT_FALSE(Snippets::save({Snippets::defaults()[0], mine}));
    ASSERT_EQ(fake.written.size(), 1);
    EXPECT_EQ(Snippets::decode(fake.written[0]), (QList<Snippet>{stored, mine}));
    // After that merge a save replaces the list as given. Merging again would make it impossible
    // to delete a snippet.
    EXPECT_FALSE(Snippets::save({mine}));
    EXPECT_EQ(Snippets::decode(fake.written.last()), QList<Snippet>{mine})
        << "once read, the file is the user's list";
}

TEST(SnippetIdentity, isTheAbbreviationElseTheTitle) {
    // The parentheses around the braces are needed: the macro would otherwise split its arguments
    // at the commas inside them.
    EXPECT_EQ((Snippet{"mfg", "Grußformel", ""}).id(), "mfg");
    EXPECT_EQ((Snippet{"", "Grußformel", ""}).id(), "Grußformel");
    // Known and kept: a repeated abbreviation repeats the id; the snippets tab refuses such duplicates.
    EXPECT_EQ((Snippet{"mfg", "A", ""}).id(), (Snippet{"mfg", "B", ""}).id());
}

} // namespace
