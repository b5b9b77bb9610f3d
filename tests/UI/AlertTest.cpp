/*
 * Runs alerts and checks what they show and which code they answer with. With the real alert,
 * run() blocks in its own event loop, so a test schedules its clicks or keys first, through
 * whenOpen or a single-shot timer, and then calls run(), which lets them fire. What the callbacks
 * read from the box goes into locals of the test, and those are checked after run() has returned
 * and the box is gone. The ScriptedAlert tests queue their answers before run() in the same way,
 * and the two kinds of alert share the request and response types.
 */
#include "Platform/Desktop/Activation.h"
#include "UI/Alert.h"
#include "doubles/UI/ScriptedAlert.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Acts on the real alert once it is open: `act` gets the message box that runs modally.
void whenOpen(const std::function<void(QMessageBox&)>& act) {
    // The pending timer holds the attempt; the attempt holds itself only weakly.
    auto attempt = std::make_shared<std::function<void()>>();
    // A strong capture would make the function own itself, a cycle that would never be freed. With
    // the weak one it goes away as soon as the last timer holding it has fired.
    std::weak_ptr<std::function<void()>> weak = attempt;
    *attempt = [act, weak] {
        // Null until a modal widget is active, and also null when that widget is no message box;
        // both cases lead to another try below.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            act(*box);
            return;
        }
        // The lock succeeds here because the timer that is just running still holds the function.
        // The new timer takes over the ownership for the next try, 10 ms later.
        if (auto self = weak.lock()) QTimer::singleShot(10, [self] { (*self)(); });
    };
    // Nothing fires until an event loop runs, and that is the one inside run(). So whenOpen has to
    // be called before run(), never after it.
    QTimer::singleShot(0, [attempt] { (*attempt)(); });
}

// Compares the whole text, so a title with an added mnemonic or blank is not found. The result is
// null without a match, and the caller dereferences it unchecked: the title must be one the box
// shows.
QPushButton* buttonTitled(QMessageBox& box, const QString& title) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == title) return qobject_cast<QPushButton*>(button);
    return nullptr;
}

TEST(StandardAlert, showsNamesAsPlainTextInBothLabels) {
    auto alert = Alert::standard();
    QString main, informative;
    // Starting from AutoText makes the PlainText checks fail if the callback never ran.
    Qt::TextFormat mainFormat = Qt::AutoText, informativeFormat = Qt::AutoText;
    whenOpen([&](QMessageBox& box) {
        // These are the object names QMessageBox itself gives its two labels. They are internal to
        // Qt: under another name findChild returns null.
        auto* mainLabel = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* infoLabel = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        main = mainLabel->text();
        informative = infoLabel->text();
        mainFormat = mainLabel->textFormat();
        informativeFormat = infoLabel->textFormat();
        // The click ends the modal loop; without it run() would not return.
        box.buttons().first()->click();
    });
    Alert::Request request;
    // Tags and an ampersand that AutoText would take for markup. Unchanged text alone proves
    // little, since text() returns the source either way; hence the check of the format as well.
    request.message = QStringLiteral("„<b>Bericht</b>.txt“ ist im Papierkorb");
    request.informativeText = QStringLiteral("<i>kursiv</i> & <a href=\"x\">Link</a>");
    alert->run(request);
    EXPECT_EQ(main, request.message);
    EXPECT_EQ(informative, request.informativeText);
    EXPECT_EQ(mainFormat, Qt::PlainText);
    EXPECT_EQ(informativeFormat, Qt::PlainText);
}

// A button that deletes is never a Tab stop: Tab and a blank stay with the safe answers, Return takes the
// default, and only Alt with the button's first letter deletes.
TEST(StandardAlert, aButtonThatDeletesIsNoTabStopAndTakesItsAltKey) {
    const struct {
        const char* behaviour;
        std::function<void(QMessageBox&)> keys;
        int answer;
    } cases[] = {
        {"Tab, Tab, blank", [](QMessageBox& box) {
             // In a ring of two buttons two Tabs would also end on the first one, so this answer
             // alone can't show that the deleting button was skipped. The walk over the focus
             // chain below does.
             for (int i = 0; i < 2; ++i)
                 QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &box, Qt::Key_Tab);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
         }, Alert::firstButton},
        {"Return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, Alert::firstButton},
        {"Alt+L", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_L, Qt::AltModifier); },
         Alert::firstButton + 1},
    };
    for (const auto& c : cases) {
        auto alert = Alert::standard();
        QStringList visited; // the Tab stops' button titles, read while the box is open
        whenOpen([&](QMessageBox& box) {
            QApplication::setActiveWindow(&box);
            QWidget* at = box.defaultButton();
            at->setFocus(Qt::TabFocusReason);
            // The chain is a ring, so four steps may visit a button twice, which does no harm. The
            // inner loop skips what is hidden or refuses Tab, and ends at the latest when it is
            // back at a Tab stop.
            for (int i = 0; i < 4; ++i) {
                if (auto* button = qobject_cast<QPushButton*>(at)) visited << button->text();
                at = at->nextInFocusChain();
                while (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisible()) at = at->nextInFocusChain();
            }
            c.keys(box);
        });
        Alert::Request request;
        request.message = QStringLiteral("Baustein „mfg“ löschen?");
        request.buttons = {QStringLiteral("Abbrechen"), QStringLiteral("Löschen")};
        // An index into buttons: 1 is "Löschen", which therefore answers with firstButton + 1.
        request.deletingButton = 1;
        EXPECT_EQ(alert->run(request).code, c.answer) << c.behaviour;
        // With no title recorded the loop below would check nothing and pass.
        ASSERT_FALSE(visited.isEmpty()) << c.behaviour;
        for (const QString& title : visited)
            EXPECT_FALSE(title.contains(QStringLiteral("Löschen"))) << c.behaviour;
    }
}

TEST(StandardAlert, answersEachButtonByItsPositionKeepingTheirOrder) {
    const QStringList titles{QStringLiteral("Laden"), QStringLiteral("Später"), QStringLiteral("Abbrechen")};
    for (int chosen = 0; chosen < titles.size(); ++chosen) {
        auto alert = Alert::standard();
        QStringList shownInOrder;
        whenOpen([&](QMessageBox& box) {
            QList<QAbstractButton*> buttons = box.buttons();
            // Sorted by position on screen, because buttons() need not list them as they are laid
            // out. This has to happen before the click, which closes the box.
            std::sort(buttons.begin(), buttons.end(),
                      [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
            for (QAbstractButton* b : buttons) shownInOrder << b->text();
            buttonTitled(box, titles[chosen])->click();
        });
        Alert::Request request;
        request.message = QStringLiteral("Frage");
        request.buttons = titles;
        // The code counts from the order in the request, not from the screen: "Abbrechen" at index
        // 2 answers firstButton + 2 even when the layout runs right to left.
        EXPECT_EQ(alert->run(request).code, Alert::firstButton + chosen) << chosen;
        // Left to right or right to left, but never shuffled.
        if (shownInOrder.first() != titles.first()) std::reverse(shownInOrder.begin(), shownInOrder.end());
        EXPECT_EQ(shownInOrder, titles);
    }
}

TEST(StandardAlert, returnTakesTheFirstButtonAndEscapeTheCancelButton) {
    struct Case {
        const char* name;
        QStringList buttons;
        int key;
        int expected;
    };
    // The codes are written out as numbers, which pins the first button to 1000. The last case
    // passes no titles at all: the box then still has one button, and Escape answers with it.
    const QList<Case> cases{
        {"Return on two buttons", {QStringLiteral("Sichern"), QStringLiteral("Abbrechen")}, Qt::Key_Return, 1000},
        {"Escape on the cancel button", {QStringLiteral("Sichern"), QStringLiteral("Abbrechen")}, Qt::Key_Escape, 1001},
        {"Escape on the only button", {}, Qt::Key_Escape, 1000},
    };
    for (const Case& c : cases) {
        auto alert = Alert::standard();
        whenOpen([&](QMessageBox& box) { QTest::keyClick(&box, static_cast<Qt::Key>(c.key)); });
        Alert::Request request;
        request.message = QStringLiteral("Frage");
        request.buttons = c.buttons;
        EXPECT_EQ(alert->run(request).code, c.expected) << c.name;
    }
}

TEST(StandardAlert, givesBackTheSuppressionBoxAndTheFieldText) {
    auto alert = Alert::standard();
    QString placeholder;
    bool fieldHadFocus = false;
    whenOpen([&](QMessageBox& box) {
        auto* field = box.findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        // Focus arrives through the event loop, so keys sent at once could come before the field
        // has it and its old text is selected.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return field->hasFocus(); }));
        fieldHadFocus = true;
        placeholder = field->placeholderText();
        // Typing replaces the preselected old note.
        QTest::keyClicks(field, QStringLiteral("Router <b>"));
        box.checkBox()->setChecked(true);
        EXPECT_EQ(box.checkBox()->text(), Alert::suppressionTitle());
        // Return in the field takes the default button, hence code 1000. The tick and the text
        // must be set before, as this ends the alert.
        QTest::keyClick(field, Qt::Key_Return);
    });
    Alert::Request request;
    request.message = QStringLiteral("Kommentar");
    request.buttons = {QStringLiteral("Sichern"), QStringLiteral("Abbrechen")};
    request.showsSuppressionButton = true;
    request.textField = Alert::TextField{QStringLiteral("alt"), QStringLiteral("z. B. Passwort"), {320, 24}};
    const Alert::Response response = alert->run(request);
    EXPECT_TRUE(fieldHadFocus);
    EXPECT_EQ(placeholder, QStringLiteral("z. B. Passwort"));
    EXPECT_EQ(response.code, 1000);
    EXPECT_TRUE(response.suppressed);
    EXPECT_EQ(response.text, QStringLiteral("Router <b>"));
}

TEST(StandardAlert, stopEndsItWithTheCodeAndTheLiveLineChanges) {
    auto alert = Alert::standard();
    QString liveLine;
    // Fires inside run(), which is the only time isRunning() can be true here.
    QTimer::singleShot(30, [&] {
        EXPECT_TRUE(alert->isRunning());
        alert->setAccessoryText(QStringLiteral("noch 19 s"));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The live line is recognised by its text, "noch", as it has no name to go by. It is read
        // before stop(), while the box is still up.
        for (QLabel* label : box->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("noch"))) liveLine = label->text();
        alert->stop(-1001);
    });
    Alert::Request request;
    request.message = QStringLiteral("Drück jetzt deine Kürzel");
    request.buttons = {QStringLiteral("Fertig")};
    request.accessoryText = QStringLiteral("noch 20 s");
    // run() returns the code given to stop() unchanged; a negative one can't be confused with a
    // button, whose codes start at 1000.
    EXPECT_EQ(alert->run(request).code, -1001);
    EXPECT_EQ(liveLine, QStringLiteral("noch 19 s"));
    EXPECT_FALSE(alert->isRunning());
    alert->stop(5); // nothing runs: nothing happens
}

TEST(Alert, switchesToRegularOnlyWhileShownWhenAsked) {
    ScriptedAlert alert;
    Activation::setPolicy(Activation::Policy::accessory);
    Activation::clearHistory();
    Alert::Request request;
    request.message = QStringLiteral("Bildschirmfoto nicht möglich");
    request.regularWhileShown = true;
    alert.run(request);
    request.regularWhileShown = false;
    alert.run(request);
    ASSERT_EQ(alert.policiesWhileShown().size(), 2);
    EXPECT_EQ(alert.policiesWhileShown()[0], Activation::Policy::regular);
    EXPECT_EQ(alert.policiesWhileShown()[1], Activation::Policy::accessory);
    // Two entries for two runs: the first went to regular and back to accessory, the second
    // changed nothing.
    EXPECT_EQ(Activation::history(),
              (QList<Activation::Policy>{Activation::Policy::regular, Activation::Policy::accessory}));
}

TEST(ScriptedAlert, answersFromItsScriptThenAsReturnWould) {
    ScriptedAlert alert;
    // Answers are used up in the order they were queued: this one by "eins", the callback by
    // "zwei". "drei" finds none left and gets the first button with the field's own text, "alt".
    alert.answer(1001, true, QStringLiteral("neu"));
    bool sawRequest = false;
    alert.answerWith([&](const Alert::Request& r, ScriptedAlert&) {
        sawRequest = r.message == QStringLiteral("zwei");
        return Alert::Response{1002, false, {}};
    });
    Alert::Request request;
    request.textField = Alert::TextField{QStringLiteral("alt"), {}, {300, 24}};
    request.message = QStringLiteral("eins");
    const Alert::Response first = alert.run(request);
    EXPECT_EQ(first.code, 1001);
    EXPECT_TRUE(first.suppressed);
    EXPECT_EQ(first.text, QStringLiteral("neu"));
    request.message = QStringLiteral("zwei");
    EXPECT_EQ(alert.run(request).code, 1002);
    EXPECT_TRUE(sawRequest);
    request.message = QStringLiteral("drei");
    const Alert::Response unscripted = alert.run(request);
    EXPECT_EQ(unscripted.code, Alert::firstButton);
    EXPECT_EQ(unscripted.text, QStringLiteral("alt"));
    EXPECT_EQ(alert.shown().size(), 3);
    EXPECT_EQ(alert.last().message, QStringLiteral("drei"));
}

TEST(ScriptedAlert, staysOpenUntilStoppedByATimer) {
    ScriptedAlert alert;
    alert.answerWhenStopped(5);
    QTimer::singleShot(20, [&] {
        alert.setAccessoryText(QStringLiteral("angekommen: Suche"));
        alert.stop(-1000);
    });
    Alert::Request request;
    request.accessoryText = QStringLiteral("noch 20 s");
    // The code of stop() wins over the 5 given above.
    EXPECT_EQ(alert.run(request).code, -1000);
    // Holds just the texts set while the alert was open; the request's own "noch 20 s" is not
    // among them.
    EXPECT_EQ(alert.accessoryTexts(), QStringList{QStringLiteral("angekommen: Suche")});
    EXPECT_FALSE(alert.isRunning());
}

} // namespace
