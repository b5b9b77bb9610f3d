#pragma once

#include "Core/Keys/KeyCombo.h"

#include <QHash>
#include <QMenu>
#include <QString>
#include <functional>
#include <optional>

class KeyboardLayout;

// The launcher's pop-up menu of what can be done here. A QMenu chooses an entry by itself only through
// arrows, Return and mnemonics; this one also chooses by the keys its entries show: a plain key (a
// mode's letter, typed as the user's layout types it) and a bound Strg combination, matched by key and
// modifiers as the panel matches its commands. Every entry runs its callback through onChosen.
// Main thread only.
class ActionMenu : public QMenu {
    Q_OBJECT
public:
    explicit ActionMenu(QWidget* parent = nullptr);

    // A disabled heading.
    QAction* addHeading(const QString& title);
    // An entry that runs the callback when chosen; no callback makes an entry that reports itself.
    QAction* addEntry(const QString& title, std::function<void()> callback);
    // A key that chooses the entry while the menu is open, shown beside it; no modifier is needed.
    void setPlainKey(QAction* entry, const QString& character);
    // A combination for the entry (shown beside it); false when it cannot be shown as a menu shortcut.
    bool bindCombo(QAction* entry, const std::optional<KeyCombo>& combo);

    // The entry the key press chooses; none when it chooses nothing of ours.
    QAction* entryForKey(const QKeyEvent& event, KeyboardLayout* layout = nullptr) const;
    // An entry's title and the key shown beside it.
    static QString title(const QAction* entry);
    static QString shownKey(const QAction* entry);

    // The callback of an entry; empty for headings, separators and entries made without one.
    std::function<void()> callback(QAction* entry) const;

    // Run with each chosen entry, after the menu has closed.
    std::function<void(QAction* entry)> onChosen;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(QAction* entry);
    void showKey(QAction* entry, const QString& key);

    QHash<QAction*, std::function<void()>> callbacks_;
    QHash<QAction*, QString> plainKeys_;
    QHash<QAction*, KeyCombo> combos_;
};
