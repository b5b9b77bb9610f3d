#include "UI/Launcher/ActionMenu.h"

#include "Platform/X11/KeyCodes.h"
#include "UI/Launcher/LauncherPanel.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPalette>

ActionMenu::ActionMenu(QWidget* parent) : QMenu(parent) {
    setToolTipsVisible(true);
    // Dark like the panel it opens over.
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Window, LauncherPanel::background(false));
        colours.setColor(group, QPalette::Base, LauncherPanel::background(false));
        colours.setColor(group, QPalette::WindowText, LauncherPanel::labelColor());
        colours.setColor(group, QPalette::Text, LauncherPanel::labelColor());
        colours.setColor(group, QPalette::ButtonText, LauncherPanel::labelColor());
        colours.setColor(group, QPalette::Highlight, LauncherPanel::accentColor());
        colours.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(QPalette::Disabled, role, LauncherPanel::secondaryLabelColor());
    colours.setColor(QPalette::Disabled, QPalette::Window, LauncherPanel::background(false));
    // The headings are disabled entries; the style's etched shadow would blur them on the dark ground.
    colours.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    setPalette(colours);
    connect(this, &QMenu::triggered, this, [this](QAction* entry) {
        if (onChosen) onChosen(entry);
    });
}

QAction* ActionMenu::addHeading(const QString& title) {
    QAction* heading = addAction(title);
    heading->setEnabled(false);
    return heading;
}

QAction* ActionMenu::addEntry(const QString& title, std::function<void()> callback) {
    QAction* entry = addAction(title);
    if (callback) callbacks_.insert(entry, std::move(callback));
    return entry;
}

void ActionMenu::setPlainKey(QAction* entry, const QString& character) {
    plainKeys_.insert(entry, character);
    // Shown beside the entry; the key press itself is matched here, not by Qt's shortcut map.
    entry->setShortcut(QKeySequence(character.toUpper()));
    showKey(entry, character.toUpper());
}

bool ActionMenu::bindCombo(QAction* entry, const std::optional<KeyCombo>& combo) {
    if (!bindShortcut(*entry, combo)) return false;
    combos_.insert(entry, *combo);
    showKey(entry, combo->display);
    return true;
}

QString ActionMenu::title(const QAction* entry) {
    return entry->text().section(QLatin1Char('\t'), 0, 0);
}

QString ActionMenu::shownKey(const QAction* entry) {
    return entry->text().section(QLatin1Char('\t'), 1);
}

void ActionMenu::showKey(QAction* entry, const QString& key) {
    // Qt would print the shortcut in its own English names ("Ctrl+Shift+M"); the text after a tab takes
    // its place, so the menu shows the names the rest of the program uses ("Strg+Umschalt+M").
    entry->setText(title(entry) + QLatin1Char('\t') + key);
}

std::function<void()> ActionMenu::callback(QAction* entry) const {
    return callbacks_.value(entry);
}

QAction* ActionMenu::entryForKey(const QKeyEvent& event, KeyboardLayout* layout) const {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & ~Qt::ShiftModifier)) {
        // A plain key is what it types, with Umschalt where the layout needs it ("=" on a German keyboard).
        const QString typed = event.text();
        if (typed.isEmpty() || !typed.at(0).isPrint()) return nullptr;
        for (auto it = plainKeys_.cbegin(); it != plainKeys_.cend(); ++it)
            if (it.key()->isEnabled() && it.value().compare(typed, Qt::CaseInsensitive) == 0 &&
                (it.value() == typed || !(modifiers & Qt::ShiftModifier)))
                return it.key();
        return nullptr;
    }
    const std::optional<std::uint32_t> keyCode = KeyCombo::commandKeyCode(event, layout);
    if (!keyCode) return nullptr;
    const std::uint32_t carbon = KeyCodes::carbonModifiers(modifiers);
    for (QAction* entry : actions())
        if (auto combo = combos_.find(entry); combo != combos_.cend() && entry->isEnabled() &&
                                              combo->keyCode == *keyCode && combo->carbonModifiers == carbon)
            return entry;
    return nullptr;
}

void ActionMenu::choose(QAction* entry) {
    hide();
    entry->trigger();
}

bool ActionMenu::event(QEvent* event) {
    // A key that chooses one of our entries is ours before Qt's shortcut map sees it, so it runs once.
    if (event->type() == QEvent::ShortcutOverride && entryForKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QMenu::event(event);
}

void ActionMenu::keyPressEvent(QKeyEvent* event) {
    if (QAction* entry = entryForKey(*event)) {
        choose(entry);
        return;
    }
    QMenu::keyPressEvent(event);
}
