/*
 * Turns key presses into combinations and combinations into display text, JSON and Qt menu
 * shortcuts. A Qt event is first translated to a KeyPress, then from() folds its flags into Carbon
 * bits, decides whether the press counts as a combination and writes the display text once. From
 * then on that text travels with the codes: encoded() stores it and decoded() takes it back as it
 * stands. The way to a menu runs separately, from the key code through the character it types on
 * the current layout to a Qt key. The tables here are constants, so the functions share no
 * changing state of their own.
 */
#include "Core/Keys/KeyCombo.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QStringDecoder>
#include <array>
#include <cmath>

namespace {

// Names of the keys that type nothing readable, and of the ones whose character would be ambiguous. The
// Mac keyboard's F13, F14 and F15 are Druck, Rollen and Pause on a PC keyboard and go by those names.
struct KeyNameEntry {
    std::uint32_t keyCode;
    const char16_t* name;
};
// keyName() searches this before it looks at the typed characters, so Space shows as "Leertaste"
// and not as a blank. A key missing here shows its character or, failing that, its number.
constexpr std::array keyNames{
    KeyNameEntry{StoredKey::returnKey, u"Return"},
    KeyNameEntry{StoredKey::tab, u"Tab"},
    KeyNameEntry{StoredKey::space, u"Leertaste"},
    KeyNameEntry{StoredKey::backspace, u"Löschen"},
    KeyNameEntry{StoredKey::escape, u"Esc"},
    KeyNameEntry{StoredKey::f17, u"F17"},
    KeyNameEntry{StoredKey::volumeUp, u"Lauter"},
    KeyNameEntry{StoredKey::volumeDown, u"Leiser"},
    KeyNameEntry{StoredKey::mute, u"Ton aus"},
    KeyNameEntry{StoredKey::f18, u"F18"},
    KeyNameEntry{StoredKey::f19, u"F19"},
    KeyNameEntry{StoredKey::f20, u"F20"},
    KeyNameEntry{StoredKey::f5, u"F5"},
    KeyNameEntry{StoredKey::f6, u"F6"},
    KeyNameEntry{StoredKey::f7, u"F7"},
    KeyNameEntry{StoredKey::f3, u"F3"},
    KeyNameEntry{StoredKey::f8, u"F8"},
    KeyNameEntry{StoredKey::f9, u"F9"},
    KeyNameEntry{StoredKey::f11, u"F11"},
    KeyNameEntry{StoredKey::f13, u"Druck"},
    KeyNameEntry{StoredKey::f16, u"F16"},
    KeyNameEntry{StoredKey::f14, u"Rollen"},
    KeyNameEntry{StoredKey::f10, u"F10"},
    KeyNameEntry{StoredKey::f12, u"F12"},
    KeyNameEntry{StoredKey::f15, u"Pause"},
    KeyNameEntry{StoredKey::home, u"Pos1"},
    KeyNameEntry{StoredKey::pageUp, u"Bild↑"},
    KeyNameEntry{StoredKey::forwardDelete, u"Entf"},
    KeyNameEntry{StoredKey::f4, u"F4"},
    KeyNameEntry{StoredKey::end, u"Ende"},
    KeyNameEntry{StoredKey::f2, u"F2"},
    KeyNameEntry{StoredKey::pageDown, u"Bild↓"},
    KeyNameEntry{StoredKey::f1, u"F1"},
    KeyNameEntry{StoredKey::left, u"←"},
    KeyNameEntry{StoredKey::right, u"→"},
    KeyNameEntry{StoredKey::down, u"↓"},
    KeyNameEntry{StoredKey::up, u"↑"},
};

// These keys may be bound without a modifier. The size is written out: with fewer than 20 entries
// the rest would be filled with zeros, and key code 0 would then pass as a function key.
constexpr std::array<std::uint32_t, 20> functionKeys{
    StoredKey::f1,  StoredKey::f2,  StoredKey::f3,  StoredKey::f4,  StoredKey::f5,
    StoredKey::f6,  StoredKey::f7,  StoredKey::f8,  StoredKey::f9,  StoredKey::f10,
    StoredKey::f11, StoredKey::f12, StoredKey::f13, StoredKey::f14, StoredKey::f15,
    StoredKey::f16, StoredKey::f17, StoredKey::f18, StoredKey::f19, StoredKey::f20};

// The PC names of the modifiers, in the order they are shown.
struct ModifierName {
    std::uint32_t bit;
    const char* name;
};
// displayText() walks this in order, so the order decides the text. Equality of two combinations
// includes the text: after a reordering, a newly recorded combination would no longer equal a
// stored one with the same codes.
constexpr std::array modifierNames{
    ModifierName{Carbon::command, "Strg"},
    ModifierName{Carbon::option, "Alt"},
    ModifierName{Carbon::shift, "Umschalt"},
    ModifierName{Carbon::control, "Super"},
};

// Constant-initialised: a combination may be encoded while other files' statics are still being made.
constexpr QLatin1String keyCodeMember("keyCode");
// The member names are the storage format. With another spelling decoded() would refuse the
// combinations already stored.
constexpr QLatin1String modifiersMember("carbonModifiers");
constexpr QLatin1String displayMember("display");

// True when every surrogate is paired, so the text can be written as UTF-8 without loss.
bool wellFormed(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            // The size test comes first, so a high surrogate at the very end is refused without
            // reading past the text.
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) return false;
            // Steps over the low half just checked; the next round would otherwise take it for a
            // lone one and refuse a valid pair.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

std::optional<std::uint32_t> unsigned32(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // The range is settled before the cast, because converting a double outside the target's range
    // is undefined. The limit is 2^32 - 1, so 4294967295 passes, while 4294967296, -1 and 1.5 do
    // not.
    if (!std::isfinite(number) || number < 0 || number > 4294967295.0 || std::floor(number) != number)
        return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

bool readable(const QString& characters) {
    if (characters.isEmpty()) return false;
    for (const QChar c : characters)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

} // namespace

QString KeyCombo::encoded() const {
    if (!wellFormed(display)) return {};
    // A double holds every 32-bit integer exactly, so the codes come back from the JSON unchanged.
    const QJsonObject object{{QString(keyCodeMember), double(keyCode)},
                             {QString(modifiersMember), double(carbonModifiers)},
                             {QString(displayMember), display}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<KeyCombo> KeyCombo::decoded(const QString& text) {
    // Checked before the conversion, since toUtf8() would put a substitute in place of a lone
    // surrogate and the damage would no longer show in the bytes.
    if (!wellFormed(text)) return std::nullopt;
    return decoded(text.toUtf8());
}

std::optional<KeyCombo> KeyCombo::decoded(const QByteArray& utf8) {
    // Runs only for its error flag; the converted text is thrown away. The flag means something
    // only after the conversion, so the order of these lines matters.
    QStringDecoder check(QStringDecoder::Utf8);
    (void)QString(check(utf8));
    if (check.hasError()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    // A missing member reads as an undefined value, which is no number and is refused like a wrong
    // type. Further members in the object are ignored.
    const auto code = unsigned32(object.value(keyCodeMember));
    const auto modifiers = unsigned32(object.value(modifiersMember));
    const QJsonValue display = object.value(displayMember);
    if (!code || !modifiers || !display.isString()) return std::nullopt;
    // JSON escapes can spell a lone surrogate ("\ud800"), which no text holds and which encodes to nothing.
    if (!wellFormed(display.toString())) return std::nullopt;
    // The text is not compared with the codes, nor is the key code checked against the known keys.
    return KeyCombo{*code, *modifiers, display.toString()};
}

bool KeyCombo::isFunctionKey(std::uint32_t code) {
    return std::find(functionKeys.begin(), functionKeys.end(), code) != functionKeys.end();
}

QString KeyCombo::keyName(const KeyPress& event) {
    if (event.keyCode)
        for (const KeyNameEntry& entry : keyNames)
            if (entry.keyCode == *event.keyCode) return QString::fromUtf16(entry.name);
    // A control character (keypad Enter types a carriage return) would show as nothing.
    if (readable(event.characters)) return event.characters.toUpper();
    // The last resort keeps the name from being empty: a press with neither a key code nor
    // readable characters becomes "Taste 0".
    return QStringLiteral("Taste ") + QString::number(event.keyCode.value_or(0));
}

QString KeyCombo::displayText(std::uint32_t carbon, const QString& name) {
    QString text;
    for (const ModifierName& modifier : modifierNames)
        if (carbon & modifier.bit) text += QLatin1String(modifier.name) + QLatin1Char('+');
    return text + name;
}

QString KeyCombo::describe(const KeyPress& event, std::uint32_t carbon) {
    return displayText(carbon, keyName(event));
}

std::optional<KeyCombo> KeyCombo::from(const KeyPress& event, std::uint64_t extraFlags) {
    // Tests whether there is a code, not its value: key code 0 is a key like the others.
    if (!event.keyCode) return std::nullopt;
    // The extra flags are merged before the test below, so a modifier passed that way can make the
    // press valid and also ends up in the stored bits and the text.
    const std::uint32_t carbon = KeyCodes::carbonModifiers(event.modifierFlags | extraFlags);
    // Umschalt+A stops here, while Umschalt+F5 goes on because F5 needs no modifier.
    if (!(carbon & (Carbon::command | Carbon::option | Carbon::control)) && !isFunctionKey(*event.keyCode))
        return std::nullopt;
    return KeyCombo{*event.keyCode, carbon, describe(event, carbon)};
}

std::optional<KeyCombo> KeyCombo::from(const QKeyEvent& event, std::uint64_t extraFlags) {
    const KeyPress press = KeyCodes::translate(event);
    // X reports the press of Strg itself as a key press with Strg held; that is no combination yet.
    if (press.keyCode && KeyCodes::isModifierKey(*press.keyCode)) return std::nullopt;
    return from(press, extraFlags);
}

std::optional<QString> KeyCombo::menuKeyEquivalent() const {
    return KeyCodes::menuKeyEquivalent(keyCode);
}

std::optional<std::uint32_t> KeyCombo::keyCodeFor(const QString& character) {
    return KeyCodes::keyCodeFor(character);
}

std::optional<std::uint32_t> KeyCombo::commandKeyCode(const QKeyEvent& event, KeyboardLayout* layout) {
    const KeyPress press = KeyCodes::translate(event, layout);
    // Only a single visible character takes this route. Space, control characters and characters
    // made of two UTF-16 units are left to the key's position, as is a character that no key types
    // on this layout.
    if (event.nativeScanCode() == 0 && press.characters.size() == 1 && press.characters.at(0).isPrint() &&
        !press.characters.at(0).isSpace()) {
        if (const auto typing = keyCodeFor(press.characters)) return typing;
    }
    if (!press.keyCode) return std::nullopt;
    return *press.keyCode;
}

std::uint64_t KeyCombo::menuModifiers() const {
    return KeyCodes::eventFlagsOfCarbon(carbonModifiers);
}

// The result holds for the keyboard layout of the moment. A key code that types another character
// after a layout change gives another sequence, so a sequence kept from before does not follow.
std::optional<QKeySequence> KeyCombo::keySequence() const {
    const auto character = menuKeyEquivalent();
    if (!character) return std::nullopt;
    int key = 0;
    // Return and keypad Enter share this character, so only the key code can tell them apart.
    if (*character == QLatin1String("\r"))
        key = keyCode == StoredKey::keypadEnter ? Qt::Key_Enter : Qt::Key_Return;
    else if (*character == QLatin1String("\t"))
        key = Qt::Key_Tab;
    else if (*character == QLatin1String(" "))
        key = Qt::Key_Space;
    else if (*character == QLatin1String("\b"))
        key = Qt::Key_Backspace;
    else if (*character == QLatin1String("\x1b"))
        key = Qt::Key_Escape;
    else {
        // Counted in code points, so that a character stored as a surrogate pair still counts as
        // one. A key that types several characters has no single Qt key and gives none. For "s"
        // the code point 0x73 becomes 0x53, which is Qt::Key_S.
        const QList<uint> points = character->toUcs4();
        if (points.size() != 1 || QChar::category(char32_t(points[0])) == QChar::Other_Control)
            return std::nullopt;
        // Qt names a character key by its upper case code point.
        key = int(QChar::toUpper(char32_t(points[0])));
    }
    return QKeySequence(QKeyCombination(KeyCodes::qtModifiers(carbonModifiers), Qt::Key(key)));
}

bool bindShortcut(QAction& item, const std::optional<KeyCombo>& combo) {
    if (!combo) return false;
    // Stricter than from() for function keys: a bare F5 is a valid combination but gets no menu
    // shortcut here. As all tests come before setShortcut(), a refusal leaves the item untouched.
    if (!(combo->carbonModifiers & Carbon::allFour)) return false;
    const auto sequence = combo->keySequence();
    if (!sequence) return false;
    item.setShortcut(*sequence);
    return true;
}
