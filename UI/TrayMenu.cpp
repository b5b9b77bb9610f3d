/*
 * Builds the tray menu and words the title of its first entry. make() puts the search entry first,
 * and retitle() finds it again by that position alone, so nothing may be placed before it. Both
 * get the wording from searchTitle(). Each handler is moved into the connection of its entry.
 */
#include "UI/TrayMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace TrayMenu {

namespace {

const char* const searchText = "Suchen";
const char* const settingsText = "Einstellungen …";
const char* const guideText = "Anleitung …";
const char* const revealText = "Programm im Dateimanager zeigen";
const char* const quitText = "Beenden";
const char* const refusedText = " nicht verfügbar";

void add(QMenu& menu, const char* title, std::function<void()> handler, QKeySequence key = {}) {
    QAction* action = menu.addAction(QString::fromUtf8(title));
    if (!key.isEmpty()) action->setShortcut(key);
    // The menu as context ends the connection together with it. An empty std::function would throw
    // when called, so such an entry does nothing instead.
    QObject::connect(action, &QAction::triggered, &menu, [handler = std::move(handler)] {
        if (handler) handler();
    });
}

} // namespace

QString searchTitle(const std::optional<KeyCombo>& mainHotkey, bool refused) {
    QString title = QString::fromUtf8(searchText);
    // For a key displayed as "Strg+K" this gives "Suchen  (Strg+K)", or "Suchen  (Strg+K nicht
    // verfügbar)" when refused. Without a key, refused has no effect.
    if (mainHotkey)
        title += QStringLiteral("  (") + mainHotkey->display +
                 (refused ? QString::fromUtf8(refusedText) : QString()) + QLatin1Char(')');
    return title;
}

void retitle(QMenu& menu, const std::optional<KeyCombo>& mainHotkey, bool refused) {
    if (!menu.actions().isEmpty()) menu.actions().first()->setText(searchTitle(mainHotkey, refused));
}

// The caller owns the menu, and the menu owns its actions.
std::unique_ptr<QMenu> make(const std::optional<KeyCombo>& mainHotkey, Handlers handlers, bool refused) {
    auto menu = std::make_unique<QMenu>();
    QAction* search = menu->addAction(searchTitle(mainHotkey, refused));
    QObject::connect(search, &QAction::triggered, menu.get(), [handler = std::move(handlers.openLauncher)] {
        if (handler) handler();
    });
    menu->addSeparator();
    add(*menu, settingsText, std::move(handlers.openSettings), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    add(*menu, guideText, std::move(handlers.showSyntaxHelp));
    menu->addSeparator();
    add(*menu, revealText, std::move(handlers.revealApp));
    menu->addSeparator();
    add(*menu, quitText, std::move(handlers.quit), QKeySequence(Qt::CTRL | Qt::Key_Q));
    return menu;
}

} // namespace TrayMenu
