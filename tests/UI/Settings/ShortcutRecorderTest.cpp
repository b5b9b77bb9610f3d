/*
 * Drives a ShortcutRecorder in a real, active window with synthetic key and mouse input and checks
 * what it reports, what it shows and whether the global hot keys are held back. The fixture starts
 * with an idle recorder on a known combination; listen() makes it record, which suspends HotKey,
 * and send() or QTest then feeds it keys. Results come back through onChange and collect in
 * reported, where an empty optional stands for a removed combination. The suspension is read
 * through a static call and so outlives a single recorder, which is why the tests check that it
 * ends together with recording.
 */
#include "UI/Settings/ShortcutRecorder.h"

#include "Core/Keys/HotKey.h"
#include "doubles/Platform/X11/FakeGlobalHotKeys.h"

#include "support/KeyboardLayoutFixture.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const KeyCombo screenshotCombo{1, 0x300, QStringLiteral("Strg+Umschalt+S")};

// A window with a text field and a recorder below it, shown and active; what the recorder reports is kept.
class ShortcutRecorderTest : public ::testing::Test {
public:
    // The field is created before the recorder and so precedes it in the focus chain; the
    // Umschalt+Tab check relies on that.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        freshRecorder();
    }
    // A new recorder showing the screenshot combination, in the shown and active window.
    void freshRecorder() {
        // On the first call the pointer is null and the delete does nothing. Deleting also takes
        // the old recorder out of the layout, and clearing the list afterwards drops whatever it
        // had reported.
        delete recorder;
        reported.clear();
        recorder = new ShortcutRecorder(screenshotCombo, &window);
        recorder->onChange = [this](const std::optional<KeyCombo>& combo) { reported << combo; };
        window.layout()->addWidget(recorder);
        // From the second call on the window is already visible, and a child added then does not
        // become visible at once by itself.
        recorder->show();
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Both states are asserted here so that a later "not suspended" proves a change and not that
    // nothing was ever suspended. A failed ASSERT leaves this helper, not the calling test.
    void listen() {
        QTest::mouseClick(recorder, Qt::LeftButton);
        ASSERT_TRUE(recorder->recording());
        ASSERT_TRUE(HotKey::suspended());
    }
    // Delivers the event straight to the recorder and returns when it has been handled, passing by
    // focus and window shortcuts. The modifiers are what the event claims, independent of the keys
    // sent before, so a test can let the two differ.
    void send(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, key, modifiers);
        QCoreApplication::sendEvent(recorder, &event);
    }

    // Declared before the window, so it is constructed first and destroyed last.
    ScopedKeyboardLayout us{QStringLiteral("us")};
    QWidget window;
    QLineEdit* field = nullptr;
    // Owned by the window as its child. A test that deletes it must set this to null, because
    // freshRecorder() deletes it again.
    ShortcutRecorder* recorder = nullptr;
    // One entry for each call of onChange, in order.
    QList<std::optional<KeyCombo>> reported;
};

// Strg, Alt or Super makes a letter, digit or Tab usable, Umschalt does not; F5, Druck and Pause
// need no modifier. In the Alt row the A event carries no modifier, so "Alt+A" can come out only
// if the recorder remembers the earlier press of Alt.
TEST_F(ShortcutRecorderTest, takesTheFirstUsableCombinationAndRefusesTheRest) {
    const struct {
        const char* behaviour;
        Qt::Key held; // pressed before the key and still down
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<QString> display; // nothing: refused, still listening
    } cases[] = {
        {"Escape with a modifier is a combination", Qt::Key_unknown, Qt::Key_Escape, Qt::ControlModifier,
         QStringLiteral("Strg+Esc")},
        {"a function key stands alone", Qt::Key_unknown, Qt::Key_F5, Qt::NoModifier, QStringLiteral("F5")},
        {"Umschalt with a function key", Qt::Key_unknown, Qt::Key_F5, Qt::ShiftModifier,
         QStringLiteral("Umschalt+F5")},
        {"Strg+Tab is recorded, not a focus move", Qt::Key_unknown, Qt::Key_Tab, Qt::ControlModifier,
         QStringLiteral("Strg+Tab")},
        {"Strg+1", Qt::Key_unknown, Qt::Key_1, Qt::ControlModifier, QStringLiteral("Strg+1")},
        {"a modifier held before counts", Qt::Key_Alt, Qt::Key_A, Qt::NoModifier, QStringLiteral("Alt+A")},
        {"a letter alone is refused", Qt::Key_unknown, Qt::Key_A, Qt::NoModifier, std::nullopt},
        {"Umschalt alone is not enough", Qt::Key_unknown, Qt::Key_A, Qt::ShiftModifier, std::nullopt},
        {"Tab alone is a key and refused", Qt::Key_unknown, Qt::Key_Tab, Qt::NoModifier, std::nullopt},
        {"Druck stands alone like a function key", Qt::Key_unknown, Qt::Key_Print, Qt::NoModifier,
         QStringLiteral("Druck")},
        {"Pause too", Qt::Key_unknown, Qt::Key_Pause, Qt::NoModifier, QStringLiteral("Pause")},
        {"Rollen with Umschalt", Qt::Key_unknown, Qt::Key_ScrollLock, Qt::ShiftModifier,
         QStringLiteral("Umschalt+Rollen")},
        {"a volume key has a name", Qt::Key_unknown, Qt::Key_VolumeMute, Qt::ControlModifier,
         QStringLiteral("Strg+Ton aus")},
    };
    for (const auto& c : cases) {
        // A refused key leaves the recorder listening, so every case needs a new one.
        freshRecorder();
        listen();
        if (c.held != Qt::Key_unknown) send(QEvent::KeyPress, c.held, Qt::NoModifier);
        send(QEvent::KeyPress, c.key, c.modifiers);
        if (c.display) {
            EXPECT_FALSE(recorder->recording()) << c.behaviour;
            EXPECT_FALSE(HotKey::suspended()) << c.behaviour;
            // Fatal, because first() on an empty list is not allowed.
            ASSERT_EQ(reported.size(), 1) << c.behaviour;
            EXPECT_EQ(reported.first()->display, *c.display) << c.behaviour;
            EXPECT_EQ(recorder->labelText(), *c.display) << c.behaviour;
            EXPECT_EQ(recorder->combo(), reported.first()) << c.behaviour;
        } else {
            EXPECT_TRUE(recorder->recording()) << c.behaviour;
            EXPECT_TRUE(reported.isEmpty()) << c.behaviour;
            // The hint takes the place of the prompt while recording goes on: Umschalt+A gives
            // this text, reports nothing and still waits for a key.
            EXPECT_EQ(recorder->labelText(), QStringLiteral("mindestens Strg, Alt oder Super"))
                << c.behaviour;
            EXPECT_EQ(recorder->findChild<QLabel*>()->palette().color(QPalette::WindowText),
                      QColor(255, 149, 0))
                << c.behaviour;
        }
    }
    // A media key outside the stored vocabulary is refused for what it is, not for a missing modifier.
    freshRecorder();
    listen();
    // Strg is down, and Strg with the volume key was accepted above, so the missing-modifier hint
    // would be the wrong answer here.
    send(QEvent::KeyPress, Qt::Key_MediaPlay, Qt::ControlModifier);
    EXPECT_TRUE(recorder->recording());
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(recorder->labelText(), QStringLiteral("diese Taste lässt sich nicht belegen"));
}

TEST_F(ShortcutRecorderTest, previewsTheHeldModifiersAndEscapeAloneCancels) {
    EXPECT_EQ(recorder->labelText(), QStringLiteral("Strg+Umschalt+S"));
    listen();
    EXPECT_EQ(recorder->labelText(), QStringLiteral("Kombination drücken …"));
    EXPECT_FALSE(recorder->clearButton()->isVisible());
    send(QEvent::KeyPress, Qt::Key_Meta, Qt::NoModifier);
    // Super went down first, yet the preview puts Alt before it: the label does not follow the
    // order of pressing.
    send(QEvent::KeyPress, Qt::Key_Alt, Qt::MetaModifier);
    EXPECT_EQ(recorder->labelText(), QStringLiteral("Alt+Super+…"));
    // A release event still carries the modifier being released. The prompt can return only if the
    // recorder takes that key out itself.
    send(QEvent::KeyRelease, Qt::Key_Alt, Qt::MetaModifier | Qt::AltModifier);
    send(QEvent::KeyRelease, Qt::Key_Meta, Qt::MetaModifier);
    EXPECT_EQ(recorder->labelText(), QStringLiteral("Kombination drücken …"));

    // Without a modifier Escape cancels: the old combination stays and onChange is not called.
    // With Strg it would be recorded as "Strg+Esc".
    send(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(recorder->recording());
    EXPECT_FALSE(HotKey::suspended());
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(recorder->combo(), screenshotCombo);
    EXPECT_EQ(recorder->labelText(), QStringLiteral("Strg+Umschalt+S"));
    EXPECT_TRUE(recorder->clearButton()->isVisible());
}

TEST_F(ShortcutRecorderTest, idleKeysStartListeningClearOrMoveTheFocus) {
    recorder->setFocus();
    EXPECT_EQ(recorder->borderWidth(), 2.5);
    for (Qt::Key start : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        QTest::keyClick(recorder, start);
        EXPECT_TRUE(recorder->recording()) << start;
        // Back to idle, so that the next start key begins a recording instead of being judged as a
        // combination.
        send(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    }
    QTest::keyClick(recorder, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(field->hasFocus()) << "Umschalt+Tab moves back to the field";
    EXPECT_EQ(recorder->borderWidth(), 0.0);
    recorder->setFocus();

    QTest::keyClick(recorder, Qt::Key_Delete);
    // Exactly one entry, so the three cancelled recordings and the focus move before it reported
    // nothing.
    EXPECT_EQ(reported, QList<std::optional<KeyCombo>>{std::nullopt});
    EXPECT_FALSE(recorder->combo());
    EXPECT_EQ(recorder->labelText(), QStringLiteral("kein Kürzel"));
    EXPECT_FALSE(recorder->clearButton()->isVisible());
}

TEST_F(ShortcutRecorderTest, theClearButtonRemovesTheCombination) {
    EXPECT_EQ(recorder->clearButton()->accessibleName(), QStringLiteral("Kürzel löschen"));
    QTest::mouseClick(recorder->clearButton(), Qt::LeftButton);
    EXPECT_EQ(reported, QList<std::optional<KeyCombo>>{std::nullopt});
    // The click on the button must not count as a click on the recorder, which would start
    // listening.
    EXPECT_FALSE(recorder->recording());
}

TEST_F(ShortcutRecorderTest, everyWayListeningEndsGivesTheHotKeysBack) {
    const struct {
        const char* behaviour;
        // Takes the fixture as an argument, so the table needs no captures and can reach the
        // recorder, field and window of the current round.
        std::function<void(ShortcutRecorderTest&)> end;
    } cases[] = {
        {"a combination",
         [](ShortcutRecorderTest& t) { t.send(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier); }},
        {"Escape", [](ShortcutRecorderTest& t) { t.send(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier); }},
        {"clearing", [](ShortcutRecorderTest& t) { t.recorder->clear(); }},
        {"the focus moving away", [](ShortcutRecorderTest& t) { t.field->setFocus(); }},
        {"the window hiding", [](ShortcutRecorderTest& t) { t.window.hide(); }},
        {"the window closing", [](ShortcutRecorderTest& t) { t.window.close(); }},
        {"the window losing activation",
         [](ShortcutRecorderTest&) {
             // The second window lives until the lambda returns, long enough for the first one to
             // lose activation.
             QWidget other;
             other.show();
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         }},
        {"the recorder going away", [](ShortcutRecorderTest& t) { delete t.recorder; }},
    };
    for (const auto& c : cases) {
        // This also shows the window again after the cases that hide or close it.
        freshRecorder();
        listen();
        c.end(*this);
        EXPECT_FALSE(HotKey::suspended()) << c.behaviour;
        // The pointer dangles after this case, so the recorder must not be asked, and null keeps a
        // later freshRecorder() from deleting it twice.
        if (std::string(c.behaviour) == "the recorder going away")
            recorder = nullptr;
        else
            EXPECT_FALSE(recorder->recording()) << c.behaviour;
    }
}

TEST_F(ShortcutRecorderTest, theWindowsOwnShortcutsAreRecordedNotActedOn) {
    int triggered = 0;
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    window.addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    field->setFocus();
    // Sent to the window handle and not to a widget, so the key passes through Qt's shortcut
    // handling, which send() would skip. This first press proves that the path works before the
    // same press is tried while listening.
    QTest::keyClick(window.windowHandle(), Qt::Key_1, Qt::ControlModifier);
    ASSERT_EQ(triggered, 1) << "the shortcut works while nobody listens";

    listen();
    QTest::keyClick(window.windowHandle(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(triggered, 1);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first()->display, QStringLiteral("Strg+1"));
}

TEST_F(ShortcutRecorderTest, theMainHotKeyPressedWhileListeningIsRecordedAndDoesNotOpenTheLauncher) {
    auto grabs = std::make_shared<FakeGlobalHotKeys>();
    // Set before create(), so that the hot key is registered with the fake.
    HotKey::setBackend(grabs);
    int opened = 0;
    auto hotKey = HotKey::create(49, 0x800, [&] { ++opened; });
    ASSERT_TRUE(hotKey);
    listen();
    // The key grab takes the press; the window never sees it.
    grabs->press(65, 0x08);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(*reported.first(), (KeyCombo{49, 0x800, QStringLiteral("Alt+Leertaste")}));
    EXPECT_FALSE(recorder->recording());

    grabs->press(65, 0x08);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 1) << "listening ended, the hot key works again";
    EXPECT_EQ(reported.size(), 1) << "an idle field records nothing";
    // The hot key goes before the backend it was made on, and the static backend is withdrawn so
    // that later tests do not meet the fake.
    hotKey.reset();
    HotKey::setBackend(nullptr);
}

} // namespace
