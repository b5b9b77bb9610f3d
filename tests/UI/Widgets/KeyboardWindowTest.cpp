/*
 * Follows a key through KeyboardWindow: a chord goes to onKeyEquivalent first, and if that answers
 * false, shortcuts and the focused child get their turn; a key the child ignores ends at
 * onUnclaimedKey. WindowFixture records each of these stops, and its two flags decide whether the
 * handlers take the key. The remaining tests cover Tab focus on KeyButton and KeyPopUpButton, and
 * the layout of FlippedView.
 */
#include "UI/Widgets/KeyboardWindow.h"
#include "UI/Widgets/FlippedView.h"
#include "UI/Widgets/KeyButton.h"
#include "UI/Settings/KeyPopUpButton.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A focusable child that records the keys it gets and takes none of them.
class KeyLog : public QWidget {
public:
    KeyLog() { setFocusPolicy(Qt::StrongFocus); }
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        keys << event->key();
        // A key event arrives accepted, so without this it would stop here and never travel up to
        // the window.
        event->ignore();
    }
};

void showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// The window is declared first because members are initialised in order and the action takes it as
// parent. The child and the field get their parent when the constructor adds them to the layout.
struct WindowFixture {
    KeyboardWindow window;
    KeyLog* child = new KeyLog;
    QLineEdit* field = new QLineEdit;
    QAction* close = new QAction(&window);
    int closeTriggered = 0;
    QList<int> equivalents;
    QList<int> unclaimed;
    bool takeEquivalents = false;
    bool takeUnclaimed = false;

    WindowFixture() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(child);
        layout->addWidget(field);
        close->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
        // Being the action's parent is not enough: its shortcut works only once the action is
        // added to a widget.
        window.addAction(close);
        QObject::connect(close, &QAction::triggered, [this] { ++closeTriggered; });
        window.onKeyEquivalent = [this](QKeyEvent& event) {
            equivalents << event.key();
            return takeEquivalents;
        };
        window.onUnclaimedKey = [this](QKeyEvent& event) {
            unclaimed << event.key();
            return takeUnclaimed;
        };
    }
};

TEST(KeyboardWindow, offersKeyEquivalentsBeforeChildrenAndShortcuts) {
    WindowFixture f;
    showActive(f.window);
    f.child->setFocus();

    QTest::keyClick(f.child, Qt::Key_W, Qt::ControlModifier);
    // The exact list also shows that the press of Strg on its own is not offered.
    EXPECT_EQ(f.equivalents, QList<int>{Qt::Key_W})
        << "offered once, although the key travels up the parents";
    EXPECT_EQ(f.closeTriggered, 1) << "answered false: the standard handling runs";

    f.takeEquivalents = true;
    QTest::keyClick(f.child, Qt::Key_W, Qt::ControlModifier);
    // No action here uses Strg+1, so this covers a chord that would otherwise go straight to the
    // child.
    QTest::keyClick(f.child, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(f.closeTriggered, 1) << "taken: no shortcut runs";
    // (The press of Strg itself still reaches the child, as on any window.)
    EXPECT_FALSE(f.child->keys.contains(Qt::Key_W)) << "taken: the focused child never sees the key";
    EXPECT_FALSE(f.child->keys.contains(Qt::Key_1));
    EXPECT_FALSE(f.unclaimed.contains(Qt::Key_W));

    // A key without Strg, Alt or Super is no key equivalent.
    f.equivalents.clear();
    f.field->setFocus();
    QTest::keyClicks(f.field, QStringLiteral("ab"));
    EXPECT_TRUE(f.equivalents.isEmpty());
    EXPECT_EQ(f.field->text(), QStringLiteral("ab"));
}

TEST(KeyboardWindow, offersKeysNoChildTookToItsOwnHandler) {
    WindowFixture f;
    showActive(f.window);
    f.field->setFocus();
    // A line edit accepts a letter, so the event does not climb to the window.
    QTest::keyClick(f.field, Qt::Key_A);
    EXPECT_TRUE(f.unclaimed.isEmpty()) << "the field took it";

    f.child->setFocus();
    f.takeUnclaimed = true;
    QTest::keyClick(f.child, Qt::Key_Down);
    // Both lists hold the key: the child saw it first and ignored it, then the window's handler
    // took it.
    EXPECT_EQ(f.child->keys, QList<int>{Qt::Key_Down});
    EXPECT_EQ(f.unclaimed, QList<int>{Qt::Key_Down});

    // Another window's keys are none of its business.
    QWidget other;
    auto* otherChild = new KeyLog;
    (new QVBoxLayout(&other))->addWidget(otherChild);
    showActive(other);
    otherChild->setFocus();
    QTest::keyClick(otherChild, Qt::Key_W, Qt::ControlModifier);
    // The first window is still open while the other is active, yet its handler hears nothing of
    // the chord.
    EXPECT_EQ(f.equivalents.size(), 0);
}

TEST(KeyButton, tabReachesEnabledButtonsWhateverTheDesktopSays) {
    QStyleHints* hints = QGuiApplication::styleHints();
    // The hint belongs to the whole application, so it is saved here and put back at the end for
    // later tests.
    const Qt::TabFocusBehavior before = hints->tabFocusBehavior();
    hints->setTabFocusBehavior(Qt::TabFocusTextControls);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    auto* ordinary = new QPushButton(QStringLiteral("gewöhnlich"));
    ordinary->setFocusPolicy(Qt::TabFocus); // what a button gets where only text controls take Tab
    auto* disabled = new KeyButton(QStringLiteral("aus"));
    disabled->setEnabled(false);
    auto* button = new KeyButton(QStringLiteral("an"));
    auto* popUp = new KeyPopUpButton;
    popUp->addItems({QStringLiteral("eins"), QStringLiteral("zwei")});
    // The order here is also the Tab order, since each widget joins the window's focus chain as it
    // is added. The casts give the braced list one element type, which the loop needs to deduce
    // it.
    for (QWidget* w :
         {static_cast<QWidget*>(field), static_cast<QWidget*>(ordinary), static_cast<QWidget*>(disabled),
          static_cast<QWidget*>(button), static_cast<QWidget*>(popUp)})
        layout->addWidget(w);
    showActive(window);
    field->setFocus();

    // One Tab must pass two buttons: the ordinary one, whose policy the hint excludes, and the
    // disabled one.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button);
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(pressed, 1);
    QTest::keyClick(button, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), popUp);
    // An editable combo box is a text control, which Tab would reach under this hint anyway; this
    // rules that out as the reason.
    EXPECT_FALSE(popUp->isEditable());

    // Reached even after a failed check, because the checks above are EXPECTs and do not leave the
    // test.
    hints->setTabFocusBehavior(before);
}

TEST(FlippedView, shortContentSitsAtTheTop) {
    QWidget window;
    window.resize(300, 400);
    auto* document = new FlippedView(10, QMargins(4, 4, 22, 16));
    auto* label = new QLabel(QStringLiteral("oben"));
    document->stack()->addWidget(label);
    (new QVBoxLayout(&window))->addWidget(document->makeScrollArea());
    window.show();
    // Positions and sizes are read only after the window is shown and pending layout events have
    // run.
    QApplication::processEvents();
    // 4 is the top margin given above; a label centred in the 400 pixel window would sit far
    // lower.
    EXPECT_EQ(label->mapTo(document, QPoint(0, 0)).y(), 4);
    // One label and its margins need far less than 300, so the height must come from stretching.
    // The limit stays below 400 to leave room for the outer layout's margins.
    EXPECT_GT(document->height(), 300) << "the document fills the scroll area";
}

} // namespace
