#pragma once

#include "Platform/X11/KeyboardLayout.h"

#include <QHash>

// A layout from a table, for tests: counts how often a key's character was asked for, and switching the
// table counts as a layout change.
class FakeKeyboardLayout : public KeyboardLayout {
    Q_OBJECT
public:
    // Key code → character; a key mapped to an empty text is a dead key.
    explicit FakeKeyboardLayout(QHash<std::uint16_t, QString> characters = {});

    std::optional<QString> character(std::uint16_t macKeyCode) override;
    QString keyCharacters(std::uint16_t macKeyCode) override;

    void switchTo(QHash<std::uint16_t, QString> characters);
    int characterCalls() const { return characterCalls_; }
    void resetCount() { characterCalls_ = 0; }

    // The letters, digits and punctuation of a US keyboard, by key code.
    static QHash<std::uint16_t, QString> usKeys();

private:
    QHash<std::uint16_t, QString> characters_;
    int characterCalls_ = 0;
};
