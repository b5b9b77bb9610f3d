/*
 * Sends hand-made key events straight to widgets of this process and reads the outcome back from
 * their state, such as tab index, scroll position, text or check mark. run() starts with the
 * panel's keys, modes and shape, then calls settingsChecks(), alertCheck() and watcherCheck(). A
 * failed check turns a bool false for good while the later blocks still run and print, and that
 * bool decides the exit status. The blocks share the clipboard, which pasteProbe() puts back, and
 * the keyboard focus, which decides where post() delivers; so the order of steps inside a block
 * matters.
 */
#include "App/Diagnostics/KeyRouteCheck.h"
#include "App/RealLauncher.h"

#include "Core/Keys/Settings.h"
#include "Core/NotificationHub.h"
#include "Core/System/Screenshot.h"
#include "Platform/Console.h"
#include "Platform/Desktop/Activation.h"
#include "Platform/Dispatch.h"
#include "Platform/ServiceSet.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/Storage/UserDefaults.h"
#include "Platform/X11/KeyCodes.h"
#include "Platform/X11/StoredKeys.h"
#include "UI/Launcher/LauncherController.h"
#include "UI/Launcher/LauncherPanel.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/ShortcutRecorder.h"
#include "UI/Widgets/EditShortcuts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <set>

namespace KeyRouteCheck {

namespace {

namespace Text {
const char* const panelHeading = "Tastenweg im Panel (Strg + Zeichen):";
const char* const ourFault = "     -> Der Fehler liegt bei UNS, nicht am Tastendruck.";
const char* const settingsBroken = "  Einstellungsfenster liess sich nicht aufbauen — Test misst nichts";
const char* const noSnippetField = "  Textbaustein: KEIN Textfeld gefunden — Test misst nichts";
const char* const contactMissing = "  Knopf NICHT gefunden (oder nicht neben den Updates)";
const char* const noContact = "  Knopf: keiner, dieser Build nennt keine Support-Adresse (richtig)";
const char* const notLonger = "  Blaettern: Seite ist nicht laenger als das Fenster — Test misst nichts";
const char* const noFieldForArrow = "  ↓ im Textfeld: kein Textfeld gefunden — Test misst nichts";
const char* const noCheckbox = "  Leertaste: Ankreuzfeld nicht gefunden — Test misst nichts";
// pasteProbe() searches the control for this text with contains(), after emptying it, so a match
// can only come from the paste just made.
const char* const probeText = "⌘ Einfuegeprobe";
// The settings window's pop-up, named by its label.
const char* const previewPopUp = "Vorschau";
const char* const tabBar = "Reiter ";
const char* const passed = "\nTASTENWEG UND MODUS IN ORDNUNG";
const char* const failed = "\nDEFEKT — siehe oben";
} // namespace Text

// The literals hold signs such as ↓ and —, so they have to be decoded as UTF-8; read as Latin-1,
// each of these would turn into several wrong characters.
QString u(const char* text) {
    return QString::fromUtf8(text);
}
void print(const QString& line) {
    Console::print(line);
}

// A key press as the keyboard would deliver it: the Qt key, the modifiers, the text and the native scan
// code of the key's place in the key table.
struct SyntheticKey {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    QString text;
    std::uint16_t keyCode;
};

// The last member is a code of the stored key table, not an X11 code; makeEvent() translates it
// when it builds the event.
const SyntheticKey strgComma{Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","), StoredKey::comma};
const SyntheticKey strgJ{Qt::Key_J, Qt::ControlModifier, QStringLiteral("j"), StoredKey::j};
const SyntheticKey strgV{Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"), StoredKey::v};
const SyntheticKey strgTab{Qt::Key_Tab, Qt::ControlModifier, QStringLiteral("\t"), StoredKey::tab};
// Qt reports Tab with Shift held as Key_Backtab instead of Key_Tab. The physical key is the same,
// so the stored code stays that of Tab.
const SyntheticKey strgShiftTab{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier,
                                QStringLiteral("\t"), StoredKey::tab};
const SyntheticKey tab{Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), StoredKey::tab};
const SyntheticKey strg3{Qt::Key_3, Qt::ControlModifier, QStringLiteral("3"), StoredKey::digit3};
const SyntheticKey down{Qt::Key_Down, Qt::NoModifier, QString(), StoredKey::down};
const SyntheticKey space{Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), StoredKey::space};

QKeyEvent makeEvent(QEvent::Type type, const SyntheticKey& key) {
    // A key without an X11 code goes out with scan code 0 and keeps its Qt key, modifiers and
    // text. The native virtual key and the native modifiers are 0 for all these events, so a
    // receiver has to read the modifiers from the Qt field.
    const quint32 scanCode = KeyCodes::x11KeyCode(key.keyCode).value_or(0);
    return QKeyEvent(type, key.qtKey, key.modifiers, scanCode, 0, 0, key.text);
}

// Delivers the key to the window's focused control (the window itself without one) the way a typed key
// travels: Qt asks the shortcut question for a press it did not read from the display itself, then
// delivers the press; the release follows, each to the control that has the focus at that moment.
void post(QWidget* window, const SyntheticKey& key) {
    // A lambda rather than a variable, because the press may move the focus: with Tab, the press
    // goes to the old control and the release to the new one.
    const auto receiver = [window]() -> QWidget* {
        QWidget* focus = window->focusWidget();
        return focus ? focus : window;
    };
    QKeyEvent press = makeEvent(QEvent::KeyPress, key);
    // sendEvent() returns after the receiver has handled the event, so callers may read the new
    // state directly after post() without running the event loop.
    QApplication::sendEvent(receiver(), &press);
    QKeyEvent release = makeEvent(QEvent::KeyRelease, key);
    QApplication::sendEvent(receiver(), &release);
}

// Depth first, children in order, the first widget below `root` that the test accepts.
template <typename T> T* first(QWidget* root, const std::function<bool(T*)>& test) {
    // `root` itself is not tested, and a widget is tested before its own children. Children that
    // are not widgets, such as layouts, are skipped; the result is null when nothing matches.
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        if (auto* match = qobject_cast<T*>(widget); match && test(match)) return match;
        if (T* found = first<T>(widget, test)) return found;
    }
    return nullptr;
}

// The first editable multi-line text on the page the window shows.
QPlainTextEdit* firstTextView(QWidget* window) {
    // isVisibleTo(window) rules out fields on tab pages that are not chosen, and it works even
    // while the window itself is still hidden.
    return first<QPlainTextEdit>(
        window, [window](QPlainTextEdit* text) { return !text->isReadOnly() && text->isVisibleTo(window); });
}

QAbstractButton* firstButton(QWidget* window, const std::function<bool(const QString&)>& title) {
    return first<QAbstractButton>(window, [&](QAbstractButton* button) {
        // The & that marks a mnemonic is removed so that titles compare as the user reads them.
        // text() returns a copy, so the button keeps its own.
        return button->isVisibleTo(window) && title(button->text().remove(QLatin1Char('&')));
    });
}

// An id that no page carries leaves the current tab as it is; if several pages carried it, the
// last one would win.
void selectTab(QTabWidget* tabs, const QString& id) {
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->objectName() == id) tabs->setCurrentIndex(i);
}

int pageIndex(QTabWidget* tabs) {
    // QTabWidget answers -1 when it has no page; the callers then get 0.
    return std::max(tabs->currentIndex(), 0);
}

QScrollArea* generalScroller(QTabWidget* tabs) {
    QWidget* page = tabs->currentWidget();
    // The search starts with the page's children, so a page that is itself a scroll area is not
    // returned. Null when there is no page or no scroll area below it.
    return page ? first<QScrollArea>(page, [](QScrollArea*) { return true; }) : nullptr;
}

void layOut(QWidget* window) {
    // Qt delays layout work by posting LayoutRequest events. Activating the window's layout and
    // delivering the waiting requests makes heights and scroll ranges current, so they can be
    // measured right after a tab change or a resize.
    if (QLayout* layout = window->layout()) layout->activate();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void clearFocus(QWidget* window) {
    // Afterwards focusWidget() is null and post() falls back to the window itself.
    if (QWidget* focus = window->focusWidget()) focus->clearFocus();
}

// Tab given to the window itself moves the focus to the next control in the chain.
void selectNextKeyView(QWidget* window) {
    QKeyEvent press = makeEvent(QEvent::KeyPress, tab);
    QApplication::sendEvent(window, &press);
}

// Shows the window in front and waits up to 3 s until it has the keyboard. Keyboard and mouse input of
// the person at the desk stays queued meanwhile, so nothing reaches a window still being set up.
void makeKeyAndPump(QWidget* window) {
    // run() sets the policy to prohibited at its start; it has to change before a window is shown
    // and asks to be activated.
    Activation::setPolicy(Activation::Policy::accessory);
    window->show();
    window->raise();
    window->activateWindow();
    // Running out of time is not reported to the caller: the checks go on with a window that is
    // not active, and pasteProbe() prints that state when its direct paste fails.
    Dispatch::pumpExcludingUserInput(3.0, 0.02, [window] { return window->isActiveWindow(); });
}

QString yesNo(bool value, const char* yes, const char* no) {
    return u(value ? yes : no);
}
QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The clipboard exactly as it was found, every format of it.
std::unique_ptr<QMimeData> copyClipboard() {
    // The clipboard owns this object and may drop it as soon as its content changes, so the data
    // is copied before the probe text is set. An empty clipboard gives null, which pasteProbe()
    // answers with clear().
    const QMimeData* found = QGuiApplication::clipboard()->mimeData();
    if (!found || found->formats().isEmpty()) return nullptr;
    auto copy = std::make_unique<QMimeData>();
    for (const QString& format : found->formats())
        copy->setData(format, found->data(format));
    return copy;
}

// `direct` is the control experiment for `viaKey`: if the paste action itself inserts nothing, a
// failed Strg+V says nothing about the key. The callers require both.
struct PasteResult {
    bool direct = false;
    bool viaKey = false;
};

// Pastes a probe text into the control once through its paste action and once through Strg+V, and puts
// the control's text and the clipboard back as they were.
PasteResult pasteProbe(QWidget* window, const QString& label, QWidget* target,
                       const std::function<QString()>& read,
                       const std::function<void(const QString&)>& write) {
    // The clipboard and the text have to be saved here, before the probe overwrites the first and
    // write() empties the second.
    std::unique_ptr<QMimeData> clipboard = copyClipboard();
    const QString before = read();
    target->setFocus(Qt::OtherFocusReason);
    const QString probe = u(Text::probeText);
    QGuiApplication::clipboard()->setText(probe);

    PasteResult result;
    write(QString());
    // Called by name because QPlainTextEdit and QLineEdit both have a paste() slot but no common
    // base class that declares it. Within one thread the call runs at once, so the text can be
    // read on the next line.
    QMetaObject::invokeMethod(target, "paste");
    result.direct = read().contains(probe);
    // Emptied a second time; otherwise the text from the direct paste would still be there and
    // Strg+V would seem to work without doing anything.
    write(QString());
    post(window, strgV);
    result.viaKey = read().contains(probe);

    print(QStringLiteral("  ") + label + QStringLiteral(": Pruefstand ") +
          yesNo(result.direct, "lebt", "TOT — Ergebnis unbrauchbar") + QStringLiteral(", Strg+V ") +
          yesNo(result.viaKey, "fuegt ein (richtig)", "fuegt NICHTS ein"));
    // The window, application and focus state help to tell a probe that had no active window or no
    // focus from a control that refuses to paste.
    if (!result.direct) {
        QWidget* responder = window->focusWidget();
        print(QStringLiteral("     Fenster key: ") + flag(window->isActiveWindow()) +
              QStringLiteral(", App aktiv: ") +
              flag(QGuiApplication::applicationState() == Qt::ApplicationActive) +
              QStringLiteral(", key window: ") +
              (QApplication::activeWindow() ? QStringLiteral("da") : QStringLiteral("keines")) +
              QStringLiteral(", Verantwortlicher: ") +
              (responder ? QString::fromLatin1(responder->metaObject()->className()) + QStringLiteral(" ") +
                               responder->objectName()
                         : QStringLiteral("(keiner)")));
    }

    write(before);
    if (clipboard)
        QGuiApplication::clipboard()->setMimeData(clipboard.release());
    else
        QGuiApplication::clipboard()->clear();
    return result;
}

// The checks of the settings window; false when one did not give its expected answer.
bool settingsChecks(SettingsWindow& settings) {
    // Each check is joined with `ok && …`, so one failure stays while the following checks still
    // run and print their lines.
    bool ok = true;
    QTabWidget* tabs = settings.tabs();
    QWidget* window = &settings;
    makeKeyAndPump(window);

    // Pasting into a snippet's text; its changes are not stored while it is probed.
    selectTab(tabs, QStringLiteral("bausteine"));
    layOut(window);
    if (QPlainTextEdit* text = firstTextView(window)) {
        // Blocks the signals the field itself sends, so slots connected to it do not see the probe
        // text. It lives until the end of this block and so also covers the write that restores
        // the old text.
        const QSignalBlocker detached(text);
        const PasteResult paste = pasteProbe(
            window, QStringLiteral("Textbaustein"), text, [text] { return text->toPlainText(); },
            [text](const QString& value) { text->setPlainText(value); });
        ok = ok && paste.direct && paste.viaKey;
    } else {
        print(u(Text::noSnippetField));
        ok = false;
    }

    print(QStringLiteral("\nEntwickler kontaktieren:"));
    selectTab(tabs, QStringLiteral("allgemein"));
    layOut(window);
    QAbstractButton* contact =
        firstButton(window, [](const QString& t) { return t == u("Entwickler kontaktieren"); });
    QAbstractButton* updates = firstButton(
        window, [](const QString& t) { return t == u("Beim Programmstart nach Updates suchen"); });
    // Both buttons have to sit directly in this one layout: indexOf() answers -1 for a widget that
    // is elsewhere or in a nested layout, and the check then takes the branch for a missing
    // button.
    QLayout* stack = contact && contact->parentWidget() ? contact->parentWidget()->layout() : nullptr;
    const bool addressed = !AppIdentity::supportAddress().isEmpty();
    if (!addressed) {
        // A build that names no support address has nobody to write to and shows no such button.
        print(u(Text::noContact));
        ok = ok && !contact;
    } else if (contact && updates && stack && stack->indexOf(contact) >= 0 && stack->indexOf(updates) >= 0) {
        // The index in the layout stands for the position: updates at 3 and contact at 4 counts as
        // below.
        const bool below = stack->indexOf(updates) < stack->indexOf(contact);
        print(QStringLiteral("  Knopf da: ja, unter den Updates: ") + yesNo(below, "ja (richtig)", "NEIN"));
        ok = ok && below;
    } else {
        print(u(Text::contactMissing));
        ok = false;
    }
    const std::optional<QUrl> mail = SettingsWindow::contactMailURL();
    const QString address = mail ? mail->toString() : QString();
    print(QStringLiteral("  Adresse: ") + (mail ? address : QStringLiteral("(keine)")));
    // With a support address the link has to start with mailto: and that address and carry a
    // subject; without one there must be no link at all.
    if (addressed)
        ok = ok && address.startsWith(QStringLiteral("mailto:") + AppIdentity::supportAddress()) &&
             address.contains(QStringLiteral("?subject="));
    else
        ok = ok && !mail;

    print(QStringLiteral("\nTastatur im Einstellungsfenster:"));
    // The expected pages count from this start at index 0: Strg+Tab goes to 1, Strg+Umschalt+Tab
    // back to 0, Tab alone stays on 0, and Strg+3 opens the third page, index 2.
    tabs->setCurrentIndex(0);
    // The control focused before stays behind on its hidden page; the keys go to the window.
    clearFocus(window);
    post(window, strgTab);
    const int i1 = pageIndex(tabs);
    post(window, strgShiftTab);
    const int i2 = pageIndex(tabs);
    print(QStringLiteral("  Strg+Tab blaettert: Seite %1 ").arg(i1) +
          yesNo(i1 == 1, "(richtig)", "— erwartet 1") +
          QStringLiteral(", Strg+Umschalt+Tab zurueck: %1 ").arg(i2) +
          yesNo(i2 == 0, "(richtig)", "— erwartet 0"));
    // No reset in between: this step and the next start from the page the previous key left, so
    // one wrong jump can make the following answers wrong too.
    post(window, tab);
    const int i3 = pageIndex(tabs);
    print(QStringLiteral("  Tab allein laesst die Seite stehen: ") +
          yesNo(i3 == 0, "ja (richtig)", "NEIN — Feldnavigation kaputt"));
    post(window, strg3);
    const int i4 = pageIndex(tabs);
    print(QStringLiteral("  Strg+3 springt direkt: Seite %1 ").arg(i4) +
          yesNo(i4 == 2, "(richtig)", "— erwartet 2"));
    ok = ok && i1 == 1 && i2 == 0 && i3 == 0 && i4 == 2;

    // A lambda called on the spot, so that a return leaves this block alone and the Tab round
    // below still runs. It changes `ok` through the reference capture.
    [&] {
        tabs->setCurrentIndex(0);
        layOut(window);
        QScrollArea* scroller = generalScroller(tabs);
        QWidget* document = scroller ? scroller->widget() : nullptr;
        // The content has to be more than 100 px taller than the viewport, or there is too little
        // to scroll for a meaningful answer. With a viewport of 400 px, content of 500 px is
        // refused and 501 px is accepted. A missing scroll area ends here as well.
        if (!document || document->height() <= scroller->viewport()->height() + 100) {
            print(u(Text::notLonger));
            ok = false;
            return;
        }
        // With a control in focus the arrow would go to that control first; cleared, it goes to
        // the window, whose scrolling is tested here.
        clearFocus(window);
        const int y0 = scroller->verticalScrollBar()->value();
        post(window, down);
        const int y1 = scroller->verticalScrollBar()->value();
        print(QStringLiteral("  ↓ blaettert: %1 -> %2 px ").arg(y0).arg(y1) +
              yesNo(y0 < y1, "(richtig)", "— nichts passiert"));
        ok = ok && y0 < y1;

        selectTab(tabs, QStringLiteral("bausteine"));
        layOut(window);
        // A low window gives the snippet page something to scroll. The layOut() after it brings
        // the scroll range up to date before the positions are read.
        settings.resize(760, 480);
        layOut(window);
        QPlainTextEdit* text = firstTextView(window);
        QScrollArea* page = generalScroller(tabs);
        if (!text || !page) {
            print(u(Text::noFieldForArrow));
            ok = false;
            return;
        }
        print(QStringLiteral("  Baustein-Seite: %1 px Inhalt in %2 px Fenster")
                  .arg(page->widget() ? page->widget()->height() : 0)
                  .arg(page->viewport()->height()));
        // The counter-test comes first: without focus in the field the same key must scroll this
        // page. If it did not, a page that stands still with the field focused would prove
        // nothing.
        clearFocus(window);
        const int yB0 = page->verticalScrollBar()->value();
        post(window, down);
        const int yB1 = page->verticalScrollBar()->value();
        text->setFocus(Qt::OtherFocusReason);
        const bool focused = window->focusWidget() == text;
        // QTextDocument counts the closing paragraph separator as a character, so an empty field
        // has a count of 1 and prints 0.
        print(QStringLiteral("  Baustein-Feld hat den Fokus: ") + yesNo(focused, "ja", "NEIN") +
              QStringLiteral(", %1 Zeichen Inhalt").arg(text->document()->characterCount() - 1));

        // The caret starts at position 0 because Down cannot move one that is already at the end
        // of the text, and the comparison below would then read as a failure.
        QTextCursor caret = text->textCursor();
        caret.setPosition(0);
        text->setTextCursor(caret);
        const int before = text->textCursor().position();
        // The counter is compared before and after the key: it has to stay equal, while the caret
        // position has to change.
        const int k0 = SettingsWindow::scrollKeysHandledForTests;
        post(window, down);
        const int after = text->textCursor().position();
        const int k1 = SettingsWindow::scrollKeysHandledForTests;
        print(QStringLiteral("  Baustein-Seite rollt ohne Cursor im Feld: ") +
              yesNo(yB0 < yB1, "ja", "NEIN — Gegenprobe wertlos"));
        print(QStringLiteral("  ↓ im Textfeld bewegt den Cursor: ") +
              yesNo(before != after, "ja (richtig)", "NEIN") + QStringLiteral(", Blaettern greift dort: ") +
              yesNo(k1 > k0, "JA — falsch", "nein (richtig)"));
        ok = ok && focused && yB0 < yB1 && before != after && k1 == k0;
    }();

    print(QStringLiteral("\nRundlauf mit Tab (Bedienelemente erreichen):"));
    tabs->setCurrentIndex(0);
    layOut(window);
    clearFocus(window);
    // Puts the focus on a control before the loop reads it for the first time.
    selectNextKeyView(window);
    std::set<QString> visited;
    bool untitled = false;
    // The focus is read before each Tab, so the round records up to 14 stops, and the target of
    // the last Tab is not among them. A step without focus records nothing but still sends its
    // Tab.
    for (int i = 0; i < 14; ++i) {
        QWidget* responder = window->focusWidget();
        if (auto* button = qobject_cast<QAbstractButton*>(responder)) {
            const QString title = button->text().remove(QLatin1Char('&'));
            // A focusable button without a title counts as a failure, since someone going round
            // with Tab would land on a control that shows no name.
            if (title.isEmpty()) untitled = true;
            visited.insert(title.isEmpty() ? QStringLiteral("(leerer Knopf)") : title);
        } else if (responder) {
            visited.insert(controlName(window, responder));
        }
        post(window, tab);
    }
    if (ShortcutRecorder* recorder =
            first<ShortcutRecorder>(window, [](ShortcutRecorder*) { return true; })) {
        recorder->setFocus(Qt::OtherFocusReason);
        // The width is read once with focus and once without: the frame must be wider than 0 px in
        // the first case and exactly 0 in the second.
        const qreal b1 = recorder->borderWidth();
        clearFocus(window);
        const qreal b0 = recorder->borderWidth();
        const bool ring = b0 == 0 && b1 > 0;
        print(QStringLiteral("  Fokusrahmen am Kuerzelfeld: mit Fokus %1 px, ohne %2 px ").arg(b1).arg(b0) +
              yesNo(ring, "(richtig)", "— falsch"));
        ok = ok && ring;
        selectNextKeyView(window);
    }
    QStringList names;
    // The set sorts by text and drops duplicates, so the line shows the first six names in sort
    // order, not in the order of the visits. The check below looks at the whole set.
    for (const QString& name : visited) {
        if (names.size() == 6) break;
        names << name;
    }
    print(QStringLiteral("  besucht: ") + names.join(QStringLiteral(" · ")));
    // One known control is enough. Three are found by part of their title; the pop-up has to match
    // in full, since controlName() takes its name from the label.
    const bool reached = std::any_of(visited.begin(), visited.end(), [](const QString& name) {
        return name.contains(u("Beim Anmelden")) || name.contains(QStringLiteral("Update")) ||
               name.contains(QStringLiteral("Entwickler")) || name == u(Text::previewPopUp);
    });
    print(QStringLiteral("  Bedienelement erreichbar: ") + yesNo(reached, "ja (richtig)", "NEIN") +
          QStringLiteral(", unsichtbarer Hilfsknopf im Rundlauf: ") +
          yesNo(untitled, "JA — falsch", "nein (richtig)"));
    ok = ok && reached && !untitled;

    if (QAbstractButton* box = firstButton(
            window, [](const QString& t) { return t.startsWith(QStringLiteral("Bildschirmfotos")); })) {
        // A bool alone cannot tell a missing setting from a stored false, so the presence of the
        // key is remembered apart from its value.
        const bool stored = UserDefaults::contains(Settings::Key::saveScreenshots);
        const bool remembered = UserDefaults::boolForKey(Settings::Key::saveScreenshots);
        box->setFocus(Qt::OtherFocusReason);
        const bool s0 = box->isChecked();
        // A Qt button reacts to Space on release, not on press, so this check depends on post()
        // sending both events. The expected states are, for example, off, on, off.
        post(window, space);
        const bool s1 = box->isChecked();
        post(window, space);
        const bool s2 = box->isChecked();
        // A setting that was absent is removed again instead of being written with a value, so the
        // preferences end as they began.
        if (stored)
            UserDefaults::setBool(Settings::Key::saveScreenshots, remembered);
        else
            UserDefaults::remove(Settings::Key::saveScreenshots);
        print(QStringLiteral("  Leertaste bedient das Ankreuzfeld: ") +
              yesNo(s1 != s0, "ja (richtig)", "NEIN") + QStringLiteral(", und wieder zurueck: ") +
              yesNo(s2 == s0, "ja", "NEIN"));
        ok = ok && s1 != s0 && s2 == s0;
    } else {
        print(u(Text::noCheckbox));
        ok = false;
    }

    selectTab(tabs, QStringLiteral("bausteine"));
    layOut(window);
    if (QPlainTextEdit* text = firstTextView(window)) {
        // A tab typed into the snippet is taken out again and never stored.
        const QSignalBlocker detached(text);
        const QString before = text->toPlainText();
        text->setFocus(Qt::OtherFocusReason);
        post(window, tab);
        // The focus has to be anywhere but in this field, because a multi-line text that keeps Tab
        // for itself would trap keyboard users.
        const bool left = window->focusWidget() != text;
        print(QStringLiteral("  Tab verlaesst den Baustein-Text: ") +
              yesNo(left, "ja (richtig)", "NEIN — Sackgasse"));
        if (text->toPlainText() != before) text->setPlainText(before);
        ok = ok && left;
    }
    settings.hide();
    return ok;
}

// Pasting into the text field of an alert that is shown but never run.
bool alertCheck() {
    QMessageBox alert;
    alert.setText(QStringLiteral("Einfuegeprobe"));
    alert.addButton(QStringLiteral("Weiter"), QMessageBox::AcceptRole);
    auto* container = new QWidget;
    container->setFixedSize(300, 24);
    auto* field = new QLineEdit(container);
    field->setGeometry(0, 0, 300, 24);
    auto* fill = new QGridLayout(container);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(field);
    EditShortcuts::install(container);
    // The layout of a QMessageBox is a grid. Row rowCount() is the first one below the existing
    // rows, and the span covers the full width. Adding the container makes it a child of the
    // alert, which then deletes it together with the field.
    if (auto* grid = qobject_cast<QGridLayout*>(alert.layout()))
        grid->addWidget(container, grid->rowCount(), 0, 1, grid->columnCount());
    layOut(&alert);
    makeKeyAndPump(&alert);
    field->setFocus(Qt::OtherFocusReason);
    const PasteResult paste = pasteProbe(
        &alert, QStringLiteral("Dialogfeld"), field, [field] { return field->text(); },
        [field](const QString& value) { field->setText(value); });
    alert.hide();
    // Both ways have to work, as for the snippet field.
    return paste.direct && paste.viaKey;
}

// The permission watcher must keep polling while a modal dialog runs, and end it.
bool watcherCheck() {
    print(QStringLiteral("\nWaechter auf die Bildschirm-Freigabe:"));
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Freigabe-Probe"));
    dialog.resize(220, 90);
    bool allowed = false;
    bool ripCord = false;
    // The QPointer turns null by itself if the timer is deleted when it is done; that is why it is
    // tested before stop() further down.
    QPointer<QTimer> watcher = Screenshot::onceAllowed(
        0.05, 10, [&allowed] { return allowed; }, [&dialog] { dialog.done(1); });
    QTimer grant;
    grant.setSingleShot(true);
    QObject::connect(&grant, &QTimer::timeout, [&allowed] { allowed = true; });
    // The permission is simulated: it is refused for 400 ms and then granted. A watcher that works
    // ends the dialog shortly after 0.4 s; one that is stuck leaves it to the 4 s limit.
    grant.start(400);
    // Declared after `dialog` and `ripCord`, so it is destroyed before them when the function
    // returns; the delayed call, which writes to `ripCord`, is handed this object.
    QObject context;
    Dispatch::mainAfter(
        4000,
        [&ripCord] {
            // When the dialog has already ended there is no modal widget, and `ripCord` stays
            // false.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ripCord = true;
                if (auto* open = qobject_cast<QDialog*>(modal)) open->done(-1);
            }
        },
        &context);
    QElapsedTimer clock;
    clock.start();
    // exec() blocks here and runs its own event loop, in which the timers have to fire. It returns
    // the value given to done(): 1 from the watcher, -1 from the time limit. A dialog closed by
    // hand returns 0 and fails the check too.
    const int code = dialog.exec();
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    grant.stop();
    if (watcher) watcher->stop();
    dialog.close();
    print(QStringLiteral("  Dialog endete nach ") + QString::asprintf("%.2f", seconds) +
          QStringLiteral(" s durch ") +
          yesNo(!ripCord, "den Waechter (richtig)", "die REISSLEINE — der Waechter war taub"));
    return code == 1 && !ripCord;
}

} // namespace

Seams Seams::standard() {
    Seams seams;
    // The window is built with a callback that ignores its argument.
    seams.makeSettings = [] { return std::make_unique<SettingsWindow>([](const auto&) {}); };
    return seams;
}

QString controlName(QWidget* window, QWidget* control) {
    // The whole window is searched, hidden pages included. The order of the tests sets the
    // priority: a label's text wins over an accessible name.
    if (QLabel* label = first<QLabel>(window, [control](QLabel* l) { return l->buddy() == control; }))
        return label->text().remove(QLatin1Char('&'));
    if (!control->accessibleName().isEmpty()) return control->accessibleName();
    // A tab bar without a chosen tab has index -1 and falls through to the class name.
    if (auto* bar = qobject_cast<QTabBar*>(control); bar && bar->currentIndex() >= 0)
        return u(Text::tabBar) + bar->tabText(bar->currentIndex()).remove(QLatin1Char('&'));
    return QString::fromLatin1(control->metaObject()->className());
}

int run(LauncherController& controller, const Seams& seams) {
    ServiceSet::require("KeyRouteCheck", "makeSettings", seams.makeSettings);
    Activation::setPolicy(Activation::Policy::prohibited);
    bool ok = true;

    bool settingsAsked = false;
    NotificationHub& hub = NotificationHub::shared();
    // Has to be registered before Strg+, is sent. The flag is read straight after the press
    // without running the event loop, so the notification must arrive while the key is being
    // handled.
    const NotificationHub::Token token = hub.observe(
        NotificationName::TastlinOpenSettings, [&settingsAsked](const std::any&) { settingsAsked = true; });
    print(u(Text::panelHeading));
    // Along the route a typed key takes: the shortcut question, then the press, to the panel's field.
    const auto pressInPanel = [&controller](const SyntheticKey& key) {
        QWidget* focus =
            controller.panel()->focusWidget() ? controller.panel()->focusWidget() : controller.field();
        QKeyEvent question = makeEvent(QEvent::ShortcutOverride, key);
        // A new event counts as accepted. Without ignore() an unanswered question would look like
        // a yes, and the check for Strg+J would fail.
        question.ignore();
        QApplication::sendEvent(focus, &question);
        QKeyEvent press = makeEvent(QEvent::KeyPress, key);
        QApplication::sendEvent(focus, &press);
        // Both are needed: the panel claims the key in the question and then really uses it in the
        // press.
        return question.isAccepted() && controller.lastKeyUsedForTests();
    };
    const bool commaTaken = pressInPanel(strgComma);
    print(QStringLiteral("  Strg+,   angenommen: ") + yesNo(commaTaken, "ja", "NEIN") +
          QStringLiteral("   Einstellungen angefordert: ") + yesNo(settingsAsked, "ja", "NEIN"));
    if (!commaTaken || !settingsAsked) print(u(Text::ourFault));
    ok = ok && commaTaken && settingsAsked;
    // The counter-example: a key nobody handles has to be refused, which shows that the yes for
    // Strg+, is not given to any key.
    const bool jTaken = pressInPanel(strgJ);
    print(QStringLiteral("  Strg+J   angenommen: ") +
          yesNo(jTaken, "JA — falsch, niemand behandelt das", "nein (richtig)"));
    ok = ok && !jTaken;
    // The observer writes to a local variable by reference, so it is removed once the key checks
    // are over.
    hub.remove(token);

    print(QStringLiteral("\nModus-Zustand:"));
    controller.showClipboard();
    const bool clipboard = controller.activeMode() == QueryMode::clipboard;
    print(QStringLiteral("  nach Strg+Alt+V:      ") +
          yesNo(clipboard, "Zwischenablage (richtig)", "NICHT umgeschaltet"));
    // Called while the panel is still open in clipboard mode: opening it again has to bring back
    // the general search instead of keeping the old mode.
    controller.showGeneral();
    const bool general = controller.activeMode() == QueryMode::auto_;
    print(QStringLiteral("  nach erneutem Aufruf: ") +
          yesNo(general, "allgemeine Suche (richtig)", "HAENGT FEST — keine Dateien mehr"));
    ok = ok && clipboard && general;
    controller.hide(true);

    print(QStringLiteral("\nLeeres Fenster:"));
    controller.showGeneral();
    const LauncherController::Chrome empty = controller.chromeForTests();
    // Heights above 59 and below 61 pass.
    const bool symmetric = std::abs(empty.height - 60) < 1;
    print(QStringLiteral("  Trennlinie versteckt: ") + yesNo(empty.dividerHidden, "ja (richtig)", "NEIN"));
    print(QStringLiteral("  Fensterhoehe:         %1 px ").arg(empty.height) +
          yesNo(symmetric, "(symmetrisch, richtig)", "— erwartet 60"));
    ok = ok && empty.dividerHidden && symmetric;
    controller.showClipboard();
    // The list may need a moment to appear, so this waits up to 1 s for the divider. The state is
    // then read anew, because `empty` is a snapshot from before the switch.
    Dispatch::pumpExcludingUserInput(1.0, 0.05,
                                     [&controller] { return !controller.chromeForTests().dividerHidden; });
    const LauncherController::Chrome list = controller.chromeForTests();
    print(QStringLiteral("  mit Liste — Trennlinie sichtbar: ") +
          yesNo(!list.dividerHidden, "ja (richtig)", "NEIN") +
          QStringLiteral(", Hoehe %1 px").arg(list.height));
    ok = ok && !list.dividerHidden && list.height > 60;
    controller.hide(true);

    print(QStringLiteral("\nEinfuegen im Einstellungsfenster (Strg+V):"));
    std::unique_ptr<SettingsWindow> settings = seams.makeSettings();
    // settingsChecks() uses the tabs without testing them, so a window without them is counted as
    // a failure here and not examined.
    if (!settings || !settings->tabs()) {
        print(u(Text::settingsBroken));
        ok = false;
    } else {
        // The call stands on the left so that it runs even when `ok` is already false; the other
        // way round && would skip it. The two calls below follow the same rule.
        ok = settingsChecks(*settings) && ok;
        // The settings window is destroyed before the alert asks for the keyboard.
        settings.reset();
    }

    ok = alertCheck() && ok;
    ok = watcherCheck() && ok;

    print(u(ok ? Text::passed : Text::failed));
    return ok ? 0 : 1;
}

int run() {
    const std::unique_ptr<LauncherController> controller = RealLauncher::make();
    const int status = run(*controller);
    // The controller is still alive here; it is destroyed when this function returns, after the
    // status has been taken.
    controller->hide(false);
    return status;
}

} // namespace KeyRouteCheck
