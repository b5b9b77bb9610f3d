/*
 * Presses edit keys on focused widgets in a window with EditShortcuts installed, and checks who
 * answers. EditSlots records each slot call by name, standing in for a view without key handling,
 * while a QLineEdit shows what happens to a widget that has its own. EditSlots declares Q_OBJECT
 * in a source file, so the moc output is included at the end.
 */
#include "UI/Widgets/EditShortcuts.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A focusable widget that has the edit slots but no keys of its own, like a custom text view.
class EditSlots : public QWidget {
    Q_OBJECT
public:
    EditSlots() { setFocusPolicy(Qt::StrongFocus); }
    QStringList calls;
public Q_SLOTS:
    void cut() { calls << "cut"; }
    void copy() { calls << "copy"; }
    void paste() { calls << "paste"; }
    void selectAll() { calls << "selectAll"; }
    void undo() { calls << "undo"; }
};

void showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST(EditShortcuts, sendExactlyStrgKeysToTheFocusedWidgetOrItsParents) {
    EditSlots window;
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new EditSlots;
    auto* plain = new QWidget; // focusable, without edit slots: its parent answers
    plain->setFocusPolicy(Qt::StrongFocus);
    // Adding to the layout makes both widgets children of the window: it deletes them, and it is
    // the parent that answers for plain below.
    layout->addWidget(editor);
    layout->addWidget(plain);
    EditShortcuts::install(&window);
    showActive(window);

    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList expected;
    };
    // The last three rows expect no call: an added Shift or Alt, or Super in place of Strg, makes
    // it a different key.
    const Row rows[] = {
        {Qt::Key_X, Qt::ControlModifier, {"cut"}},
        {Qt::Key_C, Qt::ControlModifier, {"copy"}},
        {Qt::Key_V, Qt::ControlModifier, {"paste"}},
        {Qt::Key_A, Qt::ControlModifier, {"selectAll"}},
        {Qt::Key_Z, Qt::ControlModifier, {"undo"}},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, {}},
        {Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, {}},
        {Qt::Key_V, Qt::MetaModifier, {}},
    };
    for (const Row& r : rows) {
        editor->setFocus();
        editor->calls.clear();
        QTest::keyClick(editor, r.key, r.modifiers);
        // The whole list is compared, so a slot called twice fails as well as a wrong one.
        EXPECT_EQ(editor->calls, r.expected) << QKeySequence(r.modifiers | r.key).toString().toStdString();
    }
    // The window is an EditSlots too, so the paste that plain cannot take shows up in the window's
    // own list.
    plain->setFocus();
    window.calls.clear();
    QTest::keyClick(plain, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window.calls, QStringList{"paste"});
}

TEST(EditShortcuts, lineEditsKeepTheirOwnKeysAndNothingHappensTwice) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    EditShortcuts::install(&window);
    showActive(window);
    field->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("xy"));
    // The field already handles Strg+V itself; a second delivery through the shortcuts would leave
    // "xyxy".
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("xy")) << "pasted once";
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), QStringLiteral("xy"));
    // The paste is one undo step, so a single Strg+Z empties the field.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());

    // Without a focused widget the keys reach no one.
    field->clearFocus();
    // The clipboard still holds "xy", so a paste that reached the field would be visible.
    QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString());
}

} // namespace

#include "EditShortcutsTest.moc"
