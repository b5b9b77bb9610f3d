/*
 * Types into, tabs through and deletes from a SnippetsTab and compares the rows on the page with
 * the sealed file and, in places, with Snippets::all(). open() restarts the store and builds a new
 * page, so a prepared file or a locked keyring must be in place before it is called. Edits then
 * travel from the widgets to the file without a save step, and stored() reads them back through
 * SecureStore. Keychain, alert and clock are shared with the code under test, so a test can preset
 * an answer, or bring the key back and move time while the page stays open.
 */
#include "UI/Settings/SnippetsTab.h"

#include "Core/Clipboard/SecureStore.h"
#include "Core/Clipboard/Snippets.h"
#include "Platform/Clock.h"
#include "UI/Settings/SnippetRow.h"
#include "doubles/Platform/Storage/FakeKeychain.h"
#include "doubles/UI/ScriptedAlert.h"

#include "support/TestSecureStore.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The page on the real sealed store with a keyring in memory, as the installed program runs it.
class SnippetsTabTest : public ::testing::Test {
protected:
    // The file is removed last because path() asks the store for its directory. Without a file the
    // page starts with the built-in snippets.
    void SetUp() override {
        TestSecureStore::open(keychain, clock);
        Snippets::resetForTesting();
        QFile::remove(path());
    }
    // The page goes first, while the store it writes to is still open; the static snippet list is
    // then reset for the next test.
    void TearDown() override {
        tab.reset();
        TestSecureStore::close();
        Snippets::resetForTesting();
    }
    // The page as a new start of the program shows it.
    SnippetsTab& open() {
        // Both resets drop what is held in memory, so the new page depends on the file and the
        // keyring. Assigning tab destroys the previous page, and references from an earlier open()
        // are then invalid.
        TestSecureStore::restart(keychain, clock);
        Snippets::resetForTesting();
        tab = std::make_unique<SnippetsTab>(alert);
        tab->resize(720, 600);
        tab->show();
        return *tab;
    }
    static QString path() { return SecureStore::directory() + QStringLiteral("/snippets.enc"); }
    // The bytes as they lie on disk, to show that a file was not rewritten. A missing or
    // unreadable file gives an empty array.
    static QByteArray fileBytes() {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QList<Snippet> stored() {
        // If nothing can be read, the result is one odd snippet instead of an empty list, so a
        // missing file cannot pass for a list that was stored empty.
        return SecureStore::read<Snippet>(Snippets::fileName).value_or(QList<Snippet>{{"", "kein Datei", ""}});
    }
    // Typing as the user does: into the focused field, one key at a time.
    static void type(QWidget* field, const QString& text) {
        field->setFocus();
        // A QPlainTextEdit starts with its cursor at the top, while a QLineEdit has it behind the
        // text it was given. Moving it makes typing append in both.
        if (auto* editor = qobject_cast<QPlainTextEdit*>(field)) editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, text);
    }
    // Read from the widgets and not from the store, so it shows what the user sees.
    QStringList abbreviations() const {
        QStringList list;
        for (const SnippetRow* row : tab->rows())
            list << row->abbreviation()->text();
        return list;
    }

    // The fakes are held by shared pointers, so the test keeps its own handle and can change them
    // after passing them on.
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    std::shared_ptr<ScriptedAlert> alert = std::make_shared<ScriptedAlert>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1.7e9);
    std::unique_ptr<SnippetsTab> tab;
};

TEST_F(SnippetsTabTest, typingStoresTheWholeListAtEveryKey) {
    SnippetsTab& page = open();
    ASSERT_EQ(page.rows().size(), 3) << "the built-in snippets without a file";
    EXPECT_FALSE(QFile::exists(path()));

    type(page.rows()[1]->title(), QStringLiteral("!"));
    // Kept in step with each edit and compared whole: a change to one row must write all three
    // snippets, as there was no file before.
    QList<Snippet> expected = Snippets::defaults();
    expected[1].title += QLatin1Char('!');
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(Snippets::all(), expected) << "the launcher sees the change at once";

    // keyClicks() addresses the widget, not the focus. The Tab moves the focus away, and the x
    // still lands in this text, so exactly one character is added.
    type(page.rows()[2]->content(), QStringLiteral("\tx"));
    expected[2].content += QLatin1Char('x');
    EXPECT_EQ(stored(), expected) << "Tab moves on instead of typing a tab";
    EXPECT_FALSE(page.rows()[2]->content()->hasFocus());
    EXPECT_EQ(page.rows()[2]->content()->toPlainText(), expected[2].content);

    type(page.rows()[0]->abbreviation(), QStringLiteral("  "));
    // Blanks after existing text are stored; a field of nothing but blanks is treated differently,
    // as a later test shows.
    expected[0].abbreviation += QStringLiteral("  ");
    EXPECT_EQ(stored(), expected) << "stored as typed, blanks and all";
}

// Filling in a snippet with Tab between the fields, as one does: Tab goes field by field and from the text
// on to the next snippet, never to the delete button, so a stray blank lands in a field.
TEST_F(SnippetsTabTest, tabGoesThroughTheFieldsAndNeverStopsOnTheDeleteButton) {
    SnippetsTab& page = open();
    // QApplication::focusWidget() answers for the active window, and the keys below are sent to
    // whatever it returns.
    QApplication::setActiveWindow(&page);
    const QList<SnippetRow*> rows = page.rows();
    ASSERT_GE(rows.size(), 2);
    const SnippetRow& row = *rows[0];
    EXPECT_EQ(row.abbreviation()->accessibleName(), "Kürzel");
    EXPECT_EQ(row.title()->accessibleName(), "Titel");

    // The fourth stop is the one that matters: a delete button that took Tab would turn up between
    // the text and the next abbreviation.
    const QList<QWidget*> expected{row.abbreviation(), row.title(), row.content(), rows[1]->abbreviation()};
    QWidget* at = expected.first();
    for (qsizetype i = 1; i < expected.size(); ++i) {
        // The chain also holds widgets that take no Tab focus or are hidden. The inner loop passes
        // over them, as a real Tab does.
        at = at->nextInFocusChain();
        while (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisibleTo(&page)) at = at->nextInFocusChain();
        EXPECT_EQ(at, expected[i]) << "stop " << i << ": " << at->metaObject()->className();
    }

    const qsizetype before = page.rows().size();
    // The same path again with real key events. The target is looked up anew for each call, so the
    // text goes where the Tab before it led.
    type(row.abbreviation(), QStringLiteral("adr"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Meine Adresse"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page.rows()[0]->content());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Juergen Weiss"));
    // On past the text: the next snippet's abbreviation, where a blank is typed and nothing is asked.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page.rows()[1]->abbreviation());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // A blank on a focused delete button would have pressed it and brought up the question.
    EXPECT_TRUE(alert->shown().isEmpty());
    ASSERT_EQ(page.rows().size(), before);
    EXPECT_TRUE(stored()[0].content.contains(QStringLiteral("Juergen Weiss"))) << stored()[0].content.toStdString();
    // endsWith holds whether Tab selected the old title, so that typing replaced it, or left the
    // cursor behind it.
    EXPECT_TRUE(stored()[0].title.endsWith(QStringLiteral("Meine Adresse")));
}

// Tab selects the abbreviation, and the footer says Space works the controls: a blank typed over it must
// not lose the stored abbreviation. Emptying the field on purpose still does.
TEST_F(SnippetsTabTest, anAbbreviationOfBlanksKeepsTheStoredOne) {
    SnippetsTab& page = open();
    QApplication::setActiveWindow(&page);
    QLineEdit* field = page.rows()[1]->abbreviation();
    // The reason matters: a QLineEdit selects its text when reached by Tab, but not on a plain
    // setFocus(). With "datum" selected, the first blank replaces the whole word.
    field->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(field->selectedText(), QStringLiteral("datum"));
    // The steps build on one another in the same field. "datum" survives one blank and two; "  d"
    // is then stored as the new abbreviation, and deleting the d leaves "  " in the field with "
    // d" stored, not "datum".
    const struct {
        const char* behaviour;
        char key; // '\b': Backspace
        QString field;
        QString stored;
    } steps[] = {
        {"a blank over the selection keeps it", ' ', QStringLiteral(" "), QStringLiteral("datum")},
        {"and so does a second blank", ' ', QStringLiteral("  "), QStringLiteral("datum")},
        {"a letter after them is stored as typed", 'd', QStringLiteral("  d"), QStringLiteral("  d")},
        {"back to blanks: the last abbreviation stays", '\b', QStringLiteral("  "),
         QStringLiteral("  d")},
    };
    for (const auto& step : steps) {
        if (step.key == '\b')
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClick(field, step.key);
        EXPECT_EQ(field->text(), step.field) << step.behaviour;
        EXPECT_EQ(stored()[1].abbreviation, step.stored) << step.behaviour;
        EXPECT_EQ(stored()[1].content, QStringLiteral("{{datum}}")) << step.behaviour;
    }
    // An empty field counts as a decision and is stored, unlike a field of blanks.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(stored()[1].abbreviation, QString()) << "an empty abbreviation is the user's choice";
}

// Strg+Umschalt+Entf in a field of the snippet (the delete button's chord) asks before a snippet with text
// goes, with the keeping answer as the default and the deleting one off the Tab chain, and afterwards the
// keyboard waits in a field with nothing selected.
TEST_F(SnippetsTabTest, theDeleteChordAsksBeforeASnippetWithTextGoes) {
    const struct {
        const char* behaviour;
        QString content;
        // Without a value no answer is preset and the alert gives its default.
        std::optional<int> answer;
        bool asked;
        bool deleted;
    } cases[] = {
        {"text, and the default answer keeps it", QStringLiteral("Hallo"), std::nullopt, true, false},
        {"text, and „Löschen“ deletes it", QStringLiteral("Hallo"), Alert::firstButton + 1, true, true},
        {"only blanks: no text to lose", QStringLiteral("   "), std::nullopt, false, true},
        {"a new snippet without text goes at once", QString(), std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        SnippetsTab& page = open();
        QApplication::setActiveWindow(&page);
        page.addSnippet();
        if (!c.content.isEmpty()) type(page.rows().last()->content(), c.content);
        // The new row's widgets are shown once the event loop has run, as for the user.
        QApplication::processEvents();
        const qsizetype rows = page.rows().size();
        // The alert lives through all cases, so each one compares with the count from before its
        // own key press.
        const qsizetype shown = alert->shown().size();
        // Answers count from Alert::firstButton and the button list from zero: firstButton + 1 is
        // buttons[1], "Löschen", the same one that deletingButton names as 1.
        if (c.answer) alert->answer(*c.answer);

        page.rows().last()->content()->setFocus();
        // The chord is sent to the text field, since the delete button is not reached by Tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::processEvents();

        EXPECT_EQ(alert->shown().size() - shown, c.asked ? 1 : 0) << c.behaviour;
        if (c.asked) {
            EXPECT_EQ(alert->last().message, QStringLiteral("Baustein „Neuer Baustein“ löschen?"));
            EXPECT_EQ(alert->last().buttons, (QStringList{"Abbrechen", "Löschen"})) << "the safe answer first";
            EXPECT_EQ(alert->last().deletingButton, std::optional<int>(1));
        }
        EXPECT_EQ(page.rows().size(), c.deleted ? rows - 1 : rows) << c.behaviour;
        // Holds in both outcomes: a kept snippet is still in the file, and a deleted one is gone
        // from the file as well as from the page.
        EXPECT_EQ(stored().size(), page.rows().size()) << c.behaviour;
        if (c.deleted) {
            auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_TRUE(field) << c.behaviour;
            // The last row was deleted, so the focus belongs in the row that is last now. A
            // selection there would let the next key overwrite its abbreviation.
            EXPECT_EQ(field, page.rows().last()->abbreviation()) << c.behaviour;
            EXPECT_FALSE(field->hasSelectedText()) << c.behaviour;
        }
        // Each case needs the built-in list again. The first one keeps its snippet; if the file
        // stayed, the next new one would be called "Neuer Baustein 2" and the expected question
        // would not match.
        tab.reset();
        QFile::remove(path());
    }
}

TEST_F(SnippetsTabTest, addingAndDeletingRebuildTheRows) {
    SnippetsTab& page = open();
    page.findChild<QPushButton*>(QStringLiteral("addSnippet"))->click();
    ASSERT_EQ(page.rows().size(), 4);
    EXPECT_EQ(stored().last(), (Snippet{"", "Neuer Baustein", ""}));
    EXPECT_EQ(page.focusWidget(), page.rows().last()->abbreviation()) << "ready to type into";

    page.addSnippet();
    EXPECT_EQ(stored().last(), (Snippet{"", "Neuer Baustein 2", ""}))
        << "a second new one would share the title and with it the id";

    alert->answer(Alert::firstButton + 1);
    // The answer is set before the click because the question comes up as a result of it.
    page.rows()[0]->deleteButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(alert->shown().size(), 1) << "the first snippet holds text";
    EXPECT_EQ(alert->last().message, QStringLiteral("Baustein „Grußformel“ löschen?"));
    // Three built-in snippets plus two new ones minus the first leaves four, the new ones without
    // an abbreviation.
    EXPECT_EQ(abbreviations(), (QStringList{"datum", "antwort", "", ""}));
    // Deleting the first row shifts the others, so their indexes must run from 0 again, in step
    // with the list.
    for (int i = 0; i < page.rows().size(); ++i)
        EXPECT_EQ(page.rows()[i]->index(), i);
    EXPECT_EQ(stored().size(), 4);

    const QByteArray before = fileBytes();
    // With four rows the valid indexes are 0 to 3, so these are the nearest ones outside on either
    // side.
    page.remove(4);
    page.remove(-1);
    EXPECT_EQ(fileBytes(), before) << "an index out of range changes nothing";
}

TEST_F(SnippetsTabTest, aSecondSnippetWithTheSameIdIsMarkedAndNotStored) {
    SnippetsTab& page = open();
    SnippetRow* datum = page.rows()[1];
    datum->abbreviation()->clear();
    // Typed key by key: "m" and "mf" are free and get stored, "mfg" belongs to the first row and
    // is held back.
    type(datum->abbreviation(), QStringLiteral("mfg"));
    EXPECT_TRUE(datum->isMarked());
    EXPECT_TRUE(datum->markText().startsWith(QStringLiteral("„mfg“ hat schon ein anderer Baustein")));
    EXPECT_EQ(stored()[1].abbreviation, QStringLiteral("mf")) << "the last unique state stays stored";

    // The clash holds back the abbreviation alone; other edits in the marked row still reach the
    // file.
    type(datum->content(), QStringLiteral("!"));
    EXPECT_EQ(stored()[1].content, QStringLiteral("{{datum}}!")) << "the text is stored all the same";
    EXPECT_FALSE(page.rows()[0]->isMarked()) << "the first holder keeps its id";

    // The field still shows "mfg", so one more key makes "mfg2", which is free: the mark goes and
    // the whole text is stored.
    type(datum->abbreviation(), QStringLiteral("2"));
    EXPECT_FALSE(datum->isMarked());
    EXPECT_EQ(stored()[1].abbreviation, QStringLiteral("mfg2"));

    // Without abbreviations the titles are the ids.
    SnippetRow* antwort = page.rows()[2];
    antwort->abbreviation()->clear();
    antwort->title()->clear();
    type(antwort->title(), QStringLiteral("Neu"));
    page.addSnippet();
    // Looked up after addSnippet(), because adding rebuilds the rows and older row pointers should
    // not be used any more.
    SnippetRow* added = page.rows()[3];
    added->title()->selectAll();
    // Replaces the selected "Neuer Baustein" and runs into the same clash through the title: "Ne"
    // is the last free state.
    type(added->title(), QStringLiteral("Neu"));
    EXPECT_TRUE(added->isMarked());
    EXPECT_EQ(stored()[3].title, QStringLiteral("Ne"));
}

TEST_F(SnippetsTabTest, aStoredListWithASharedIdIsShownWholeAndKept) {
    const QList<Snippet> old{{"x", "Erster", "1"}, {"x", "Zweiter", "2"}};
    // Written past the page, which would not store such a pair itself, and before open(), which
    // loads it.
    SecureStore::write(old, Snippets::fileName);
    SnippetsTab& page = open();
    ASSERT_EQ(page.rows().size(), 2);
    EXPECT_FALSE(page.rows()[0]->isMarked());
    EXPECT_TRUE(page.rows()[1]->isMarked());
    // Editing the marked row writes both snippets with their shared abbreviation, neither renamed
    // nor merged.
    type(page.rows()[1]->content(), QStringLiteral("!"));
    EXPECT_EQ(stored(), (QList<Snippet>{{"x", "Erster", "1"}, {"x", "Zweiter", "2!"}})) << "nothing is dropped";
}

TEST_F(SnippetsTabTest, withoutTheKeyringKeyTheFileStaysAsItIsAndIsMergedWhenTheKeyIsBack) {
    const Snippet mine{"sig", "Signatur", "Gruß"};
    SecureStore::write(QList<Snippet>{mine}, Snippets::fileName);
    const QByteArray sealed = fileBytes();
    // Set after the file was sealed and before open(), so the restarted store meets the locked
    // keyring from the beginning.
    keychain->lookupStatus = Keychain::interactionNotAllowed; // locked
    SnippetsTab& page = open();
    ASSERT_EQ(page.rows().size(), 3) << "only the built-in ones can be shown";

    // An edit, an addition and a removal: each would normally write the file, and writing now
    // would replace a list the page could not read.
    type(page.rows()[0]->title(), QStringLiteral("!"));
    page.addSnippet();
    page.remove(1);
    EXPECT_EQ(fileBytes(), sealed) << "byte for byte";
    EXPECT_TRUE(SecureStore::unavailable());

    // The page is not opened again. The same page and store have to recover, and the edit below
    // gives them the occasion.
    clock->advance(300);
    keychain->lookupStatus.reset();
    type(page.rows()[0]->content(), QStringLiteral("?"));
    ASSERT_FALSE(page.rows().isEmpty());
    // The key went into a built-in row, but after the merge the first row is the one from the
    // file, so the rows must be fetched again.
    EXPECT_EQ(page.rows()[0]->stored(), mine) << "the rows show what the file held, first";
    const QList<Snippet> merged = stored();
    EXPECT_EQ(merged.first(), mine);

    type(page.rows()[0]->content(), QStringLiteral("!"));
    // The same size shows that the page now works on the merged list: a second merge would add to
    // it, and the page's old list would lose the snippet from the file.
    EXPECT_EQ(stored().size(), merged.size()) << "the next change keeps the merged snippets";
    EXPECT_EQ(stored().first().content, QStringLiteral("Gruß!"));
}

} // namespace
