/*
 * A menu whose entries can also be chosen by a typed character or a key combination. The setters
 * record the keys per entry and entryForKey() looks them up; event() uses that lookup to claim a
 * key and keyPressEvent() to act on it. Mouse and keyboard choices both end in the triggered
 * signal, which passes the entry to onChosen. An entry's own callback is only stored here and
 * handed out by callback(), not run.
 */
#include "UI/ActionMenu.h"

#include "Platform/KeyCodes.h"
#include "UI/LauncherKeyDispatch.h"

#include <QKeyEvent>
#include <QKeySequence>

ActionMenu::ActionMenu(QWidget* parent) : QMenu(parent) {
    setToolTipsVisible(true);
    connect(this, &QMenu::triggered, this, [this](QAction* entry) {
        if (onChosen) onChosen(entry);
    });
}

QAction* ActionMenu::addHeading(const QString& title) {
    QAction* heading = addAction(title);
    // Disabled, so it cannot be triggered, and the key lookup passes over it as well.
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
}

bool ActionMenu::bindCombo(QAction* entry, const std::optional<KeyCombo>& combo) {
    // The combo is dereferenced right after this, so bindShortcut() has to refuse an empty one.
    if (!bindShortcut(*entry, combo)) return false;
    combos_.insert(entry, *combo);
    return true;
}

std::function<void()> ActionMenu::callback(QAction* entry) const {
    return callbacks_.value(entry);
}

QAction* ActionMenu::entryForKey(const QKeyEvent& event, KeyboardLayout* layout) const {
    // Digits and signs of the number pad count like those of the main block.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    // No modifier or Shift alone means a plain key, and this branch returns in every case; combos
    // are compared only when another modifier is held.
    if (!(modifiers & ~Qt::ShiftModifier)) {
        // A plain key is what it types, with Umschalt where the layout needs it ("=" on a German keyboard).
        const QString typed = event.text();
        if (typed.isEmpty() || !typed.at(0).isPrint()) return nullptr;
        // Case is ignored unless Shift is held. For the key "c", a "C" typed with Caps Lock
        // matches but Shift+C does not, while "=" typed with Shift matches because the text is
        // equal.
        for (auto it = plainKeys_.cbegin(); it != plainKeys_.cend(); ++it)
            if (it.key()->isEnabled() && it.value().compare(typed, Qt::CaseInsensitive) == 0 &&
                (it.value() == typed || !(modifiers & Qt::ShiftModifier)))
                return it.key();
        return nullptr;
    }
    const std::optional<std::uint32_t> keyCode = LauncherKeyDispatch::commandKeyCode(event, layout);
    if (!keyCode) return nullptr;
    const std::uint32_t carbon = KeyCodes::carbonModifiers(modifiers);
    for (QAction* entry : actions())
        if (auto combo = combos_.find(entry); combo != combos_.cend() && entry->isEnabled() &&
                                              combo->keyCode == *keyCode && combo->carbonModifiers == carbon)
            return entry;
    return nullptr;
}

void ActionMenu::choose(QAction* entry) {
    // Closing comes first, so onChosen runs with the menu already hidden.
    hide();
    entry->trigger();
}

bool ActionMenu::event(QEvent* event) {
    // A key that chooses one of our entries is ours before Qt's shortcut map sees it, so it runs once.
    if (event->type() == QEvent::ShortcutOverride && entryForKey(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt send the key as an ordinary key press, which then
        // reaches keyPressEvent().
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
