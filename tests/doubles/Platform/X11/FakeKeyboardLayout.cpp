/*
 * Looks characters up in a replaceable table from key code to text.
 */
#include "doubles/Platform/X11/FakeKeyboardLayout.h"

FakeKeyboardLayout::FakeKeyboardLayout(QHash<std::uint16_t, QString> characters)
    : characters_(std::move(characters)) {}

std::optional<QString> FakeKeyboardLayout::character(std::uint16_t macKeyCode) {
    ++characterCalls_;
    const auto found = characters_.constFind(macKeyCode);
    // A dead key and an unknown key both give no character here; keyCharacters() returns an empty
    // text for either.
    if (found == characters_.constEnd() || found->isEmpty()) return std::nullopt;
    return *found;
}

QString FakeKeyboardLayout::keyCharacters(std::uint16_t macKeyCode) {
    return characters_.value(macKeyCode);
}

void FakeKeyboardLayout::switchTo(QHash<std::uint16_t, QString> characters) {
    characters_ = std::move(characters);
    // Announced after the table is replaced, so whoever reads the layout in response gets the new
    // characters.
    noteChanged();
}

QHash<std::uint16_t, QString> FakeKeyboardLayout::usKeys() {
    // Key codes 0 to 47 in order; a blank marks a key that is not a character key (36 Return).
    static const QString row = QStringLiteral("asdfhgzxcv`bqweryt123465=97-80]ou[ip lj'k;\\,/nm.");
    QHash<std::uint16_t, QString> keys;
    // The position in the row is the key code: 'q' at index 12 becomes key 12, and the blank at 36
    // gets no entry.
    for (std::uint16_t code = 0; code < row.size(); ++code)
        if (row[code] != QLatin1Char(' ')) keys.insert(code, QString(row[code]));
    return keys;
}
