/*
 * Checks the key combination value from end to end: built from key events, named for display,
 * stored as JSON, turned back into a character and bound to a menu item. The key code stands for a
 * position on the keyboard, so what it types depends on the installed layout, and the tests
 * install one before asking. Input that cannot be used gives an empty optional, or false when
 * binding, instead of a half-filled combination. The last cache test also counts calls to the fake
 * layout to show when the table is rebuilt.
 */
#include "Core/Keys/KeyCombo.h"
#include "doubles/Platform/X11/FakeKeyboardLayout.h"
#include "support/KeyboardLayoutFixture.h"

#include <QAction>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace {

using Combo = std::optional<KeyCombo>;

// A key press as the X server delivers it (scan code = evdev + 8) or as a synthetic event (no scan code).
QKeyEvent keyEvent(int key, Qt::KeyboardModifiers modifiers, std::uint32_t evdev, bool withScanCode,
                   const QString& text = {}) {
    // Scan code 0 means that none is known, so the key must then be found from the Qt key alone.
    return QKeyEvent(QEvent::KeyPress, key, modifiers, withScanCode ? evdev + 8 : 0, 0, 0, text);
}

TEST(KeyComboFromEvent, turnsKeyEventsIntoCombinations) {
    // Needed for the ß row, whose key types that letter on this layout.
    ScopedKeyboardLayout german(QStringLiteral("de"));
    const Qt::KeyboardModifiers all =
        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
    struct Row {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::uint32_t evdev;
        // Modifiers known from elsewhere than the event, which count as if the event had carried
        // them.
        std::uint64_t extraFlags;
        QString text;
        Combo expected;
    };
    // A letter needs a modifier other than Umschalt, while a function key may stand alone. The
    // modifier bits add up: 0x100 Strg, 0x200 Umschalt, 0x800 Alt and 0x1000 Super give 0x1B00
    // when all are held. The order in the name is fixed, whatever the order of the bits.
    const Row rows[] = {
        {"Umschalt plus a letter is refused", Qt::Key_A, Qt::ShiftModifier, KEY_A, 0, "A", std::nullopt},
        {"a letter alone is refused", Qt::Key_A, Qt::NoModifier, KEY_A, 0, "a", std::nullopt},
        {"a function key stands alone", Qt::Key_F5, Qt::NoModifier, KEY_F5, 0, {}, KeyCombo{96, 0, "F5"}},
        {"Umschalt makes a function key a combination",
         Qt::Key_F5,
         Qt::ShiftModifier,
         KEY_F5,
         0,
         {},
         KeyCombo{96, 0x200, "Umschalt+F5"}},
        {"Strg+Esc", Qt::Key_Escape, Qt::ControlModifier, KEY_ESC, 0, "\x1b",
         KeyCombo{53, 0x100, "Strg+Esc"}},
        {"all four modifiers in PC order", Qt::Key_Space, all, KEY_SPACE, 0, " ",
         KeyCombo{49, 0x1B00, "Strg+Alt+Umschalt+Super+Leertaste"}},
        {"Super alone makes a combination",
         Qt::Key_Escape,
         Qt::MetaModifier | Qt::AltModifier,
         KEY_ESC,
         0,
         {},
         KeyCombo{53, 0x1800, "Alt+Super+Esc"}},
        {"Alt held only in the extra flags", Qt::Key_A, Qt::NoModifier, KEY_A, EventFlag::option, "a",
         KeyCombo{0, 0x800, "Alt+A"}},
        {"Strg+letter is named by its key, not by the control character text", Qt::Key_A, Qt::ControlModifier,
         KEY_A, 0, "\x01", KeyCombo{0, 0x100, "Strg+A"}},
        {"ß is named with full upper case", 0xDF, Qt::ControlModifier, KEY_MINUS, 0, "\x1f",
         KeyCombo{27, 0x100, "Strg+SS"}},
        {"a digit", Qt::Key_1, Qt::ControlModifier, KEY_1, 0, {}, KeyCombo{18, 0x100, "Strg+1"}},
        {"the press of Strg itself is no combination yet",
         Qt::Key_Control,
         Qt::ControlModifier,
         KEY_LEFTCTRL,
         0,
         {},
         std::nullopt},
    };
    // Each row must give the same result by both routes, through the position of the key and
    // through its Qt key.
    for (const bool withScanCode : {true, false}) {
        for (const Row& r : rows) {
            const QKeyEvent event = keyEvent(r.key, r.modifiers, r.evdev, withScanCode, r.text);
            EXPECT_EQ(KeyCombo::from(event, r.extraFlags), r.expected)
                << r.name << (withScanCode ? " (scan code)" : " (no scan code)");
        }
    }
}

// With a scan code the position decides the key code and the typed character only the name. Here
// the event says Z, but the key code is 16, the position that types "y" on a US keyboard.
TEST(KeyComboFromEvent, aRealKeyKeepsItsPositionWhateverItTypes) {
    ScopedKeyboardLayout german(QStringLiteral("de"));
    // On a German keyboard the key at the US "Y" position types "z".
    EXPECT_EQ(KeyCombo::from(keyEvent(Qt::Key_Z, Qt::ControlModifier, KEY_Y, true)),
              (KeyCombo{16, 0x100, "Strg+Z"}));
    // A dead key is named by its accent.
    EXPECT_EQ(KeyCombo::from(keyEvent(Qt::Key_Dead_Circumflex, Qt::ControlModifier, KEY_GRAVE, true)),
              (KeyCombo{10, 0x100, "Strg+^"}));
}

TEST(KeyComboFromEvent, namesKeysWithoutTableEntryByCharactersOrNumber) {
    struct Row {
        const char* name;
        KeyPress press;
        QString display;
    };
    // The name is chosen in steps: the table name if there is one, then the characters typed, then
    // "Taste" with the key code. Control characters cannot be shown, so keypad Enter ends at its
    // number.
    const Row rows[] = {
        {"an unknown key without characters", {200, EventFlag::command, {}}, "Strg+Taste 200"},
        {"keypad Enter types a control character, which names nothing",
         {76, EventFlag::command, "\r"},
         "Strg+Taste 76"},
        {"a character key", {43, EventFlag::command, ","}, "Strg+,"},
        {"a table name wins over characters", {117, EventFlag::option, "\x7f"}, "Alt+Entf"},
    };
    for (const Row& r : rows) {
        const auto combo = KeyCombo::from(r.press);
        // Stops the test before an empty result is dereferenced.
        ASSERT_TRUE(combo) << r.name;
        EXPECT_EQ(combo->display, r.display) << r.name;
    }
    // The characters would give a name, but without a key code there is nothing to find the key by
    // later.
    EXPECT_EQ(KeyCombo::from(KeyPress{std::nullopt, EventFlag::command, "x"}), std::nullopt)
        << "a key outside the vocabulary cannot be stored";
}

TEST(KeyComboJson, roundTripsAndRejectsEverythingElse) {
    // Covers the ends of the range: zeros with an empty text, and 4294967295, the largest 32-bit
    // value, with quotes, a backslash and a character that takes two UTF-16 units.
    for (const KeyCombo& combo : {KeyCombo{49, 0x800, "Alt+Leertaste"}, KeyCombo{0, 0, ""},
                                  KeyCombo{4294967295u, 4294967295u, "Strg+Ä \"/\\ 😀"}}) {
        const QString text = combo.encoded();
        EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << "compact";
        EXPECT_EQ(KeyCombo::decoded(text), combo) << qPrintable(text);
    }
    EXPECT_EQ(
        KeyCombo::decoded(QStringLiteral(R"( {"display":"x","carbonModifiers":256.0,"keyCode":6,"z":1} )")),
        (KeyCombo{6, 256, "x"}))
        << "member order, an integral number written with a fraction and extra members are fine";

    // A text is accepted whole or not at all: it must be an object with all three members, each of
    // the right type, and nothing after it. Numbers must be whole and fit 32 bits, so 4294967296
    // fails by one and 1e400 is beyond even a double. Nothing is filled in or converted, not even
    // the string "49".
    const char* rejected[] = {
        "",
        "none",
        "null",
        "[49, 2048, \"x\"]",
        "{}",
        R"({"keyCode":49,"carbonModifiers":2048})",
        R"({"keyCode":49,"display":"x"})",
        R"({"keyCode":-1,"carbonModifiers":0,"display":"x"})",
        R"({"keyCode":1.5,"carbonModifiers":0,"display":"x"})",
        R"({"keyCode":4294967296,"carbonModifiers":0,"display":"x"})",
        R"({"keyCode":1e400,"carbonModifiers":0,"display":"x"})",
        R"({"keyCode":"49","carbonModifiers":0,"display":"x"})",
        R"({"keyCode":49,"carbonModifiers":true,"display":"x"})",
        R"({"keyCode":49,"carbonModifiers":0,"display":5})",
        R"({"keyCode":49,"carbonModifiers":0,"display":null})",
        R"({"keyCode":49,"carbonModifiers":0,"display":"x"} trailing)",
        R"({"keyCode":49,"carbonModifiers":0,"display":"\ud800"})",     // a lone surrogate, escaped
        R"({"keyCode":49,"carbonModifiers":0,"display":"A\udc00+B"})",
    };
    for (const char* text : rejected)
        EXPECT_EQ(KeyCombo::decoded(QString::fromUtf8(text)), std::nullopt) << text;
    // The byte 0xFF never occurs in UTF-8. It must make the text fail, not be replaced by a
    // substitute character.
    EXPECT_EQ(KeyCombo::decoded(QByteArray("{\"keyCode\":1,\"carbonModifiers\":0,\"display\":\"\xff\"}")),
              std::nullopt)
        << "invalid UTF-8";
    // A QString can hold half a surrogate pair, which has no UTF-8 form; it is put here between
    // the members, outside any string.
    const QString loneSurrogate =
        QStringLiteral(R"({"keyCode":1,"carbonModifiers":0,"display":"x"})").insert(1, QChar(0xD800));
    EXPECT_EQ(KeyCombo::decoded(loneSurrogate), std::nullopt);
    // Encoding reports failure as an empty string, which decoded refuses too, so the failure
    // cannot be read back as a combination.
    EXPECT_EQ((KeyCombo{1, 0, QString(QChar(0xDC00))}).encoded(), QString()) << "unencodable display";
}

TEST(KeyComboLayout, menuKeyEquivalentFollowsTheLayout) {
    struct Row {
        const char* layout;
        std::uint32_t keyCode;
        std::optional<QString> expected;
    };
    // The same position gives different characters: key 6 types "z" on "us" and "y" on "de". The
    // last code must not be cut to 16 bits, which would turn 70000 into 4464.
    const Row rows[] = {
        {"us", 0, "a"},
        {"us", 6, "z"},
        {"us", 16, "y"},
        {"us", 43, ","},
        {"de", 16, "z"},
        {"de", 6, "y"},
        {"de", 27, "ß"},
        {"de", 41, "ö"},
        {"fr", 12, "a"},
        {"fr", 13, "z"},
        {"fr", 46, ","},
        {"fr", 18, "&"},
        // dead keys type nothing by themselves
        {"de", 10, std::nullopt},
        {"fr", 33, std::nullopt},
        // keys without a character, a code no keyboard has, a code beyond 16 bits
        {"us", 123, std::nullopt},
        {"us", 52, std::nullopt},
        {"us", 70000, std::nullopt},
    };
    for (const Row& r : rows) {
        ScopedKeyboardLayout layout(QString::fromLatin1(r.layout));
        // Modifiers and display are left empty, so the character can come only from the key code
        // and the layout.
        EXPECT_EQ((KeyCombo{r.keyCode, 0, {}}).menuKeyEquivalent(), r.expected)
            << r.layout << " " << r.keyCode;
    }
}

TEST(KeyComboLayout, fixedControlCharactersNeedNoLayout) {
    auto fake = std::make_shared<FakeKeyboardLayout>(FakeKeyboardLayout::usKeys());
    ScopedKeyboardLayout installed(fake);
    // These keys type the same on every layout, and two of them, Return at 36 and Enter at 76,
    // share one character.
    const std::pair<std::uint32_t, QString> fixed[] = {{36, "\r"}, {76, "\r"}, {48, "\t"},
                                                       {49, " "},  {51, "\b"}, {53, "\x1b"}};
    for (const auto& [code, character] : fixed)
        EXPECT_EQ((KeyCombo{code, 0, {}}).menuKeyEquivalent(), character);
    // Proves that the layout was not asked at all, not merely that it gave the same answer.
    EXPECT_EQ(fake->characterCalls(), 0);
    // Replaces all the keys by a single one that types an upper-case letter.
    fake->switchTo({{12, "Q"}});
    EXPECT_EQ((KeyCombo{12, 0, {}}).menuKeyEquivalent(), QStringLiteral("q")) << "lower case";
}

TEST(KeyComboLayout, keyCodeForCachesUntilAMissOrALayoutChange) {
    auto us = FakeKeyboardLayout::usKeys();
    // Key 0 types "a" as well, so the lookup below has to give 0 and not 90.
    us.insert(90, QStringLiteral("a")); // a second key typing "a": the lowest code wins
    auto fake = std::make_shared<FakeKeyboardLayout>(us);
    ScopedKeyboardLayout installed(fake);

    EXPECT_EQ(KeyCombo::keyCodeFor(QStringLiteral("€")), std::nullopt);
    // The codes 0 to 127 make 128 keys; without the six fixed ones 122 are asked. A second rebuild
    // for the same miss would double that.
    EXPECT_EQ(fake->characterCalls(), 128 - 6) << "a miss rebuilds once, asking every key but the fixed six";
    // Starts the count afresh, so the zero below speaks for the three hits alone.
    fake->resetCount();
    EXPECT_EQ(KeyCombo::keyCodeFor(QStringLiteral("a")), 0u);
    EXPECT_EQ(KeyCombo::keyCodeFor(QStringLiteral("z")), 6u);
    // Both 36 and 76 give this character, and again the lower code is returned.
    EXPECT_EQ(KeyCombo::keyCodeFor(QStringLiteral("\r")), 36u);
    EXPECT_EQ(fake->characterCalls(), 0) << "hits answer from the table";

    auto german = us;
    german.insert(6, QStringLiteral("y"));
    german.insert(16, QStringLiteral("z"));
    // The table built above still has "z" at key 6, so an answer from it would be 6 instead of 16.
    fake->switchTo(german);
    EXPECT_EQ(KeyCombo::keyCodeFor(QStringLiteral("z")), 16u)
        << "a layout change is not answered from the old table";
}

TEST(KeyComboMenu, bindsMenuItems) {
    ScopedKeyboardLayout german(QStringLiteral("de"));
    struct Row {
        const char* name;
        Combo combo;
        bool bound;
        QKeySequence sequence;
    };
    // Binding needs a modifier and a character. F5 alone lacks the first and key 123 the second,
    // so both are left without a shortcut, while Umschalt counts as a modifier here although it is
    // not enough to record a letter.
    const Row rows[] = {
        {"no combination", std::nullopt, false, {}},
        {"a function key alone has no modifier", KeyCombo{96, 0, "F5"}, false, {}},
        {"a key without a character", KeyCombo{123, 0x100, "Strg+←"}, false, {}},
        {"the character follows the layout", KeyCombo{16, 0x100, "Strg+Z"}, true, QKeySequence("Ctrl+Z")},
        {"Umschalt alone suffices", KeyCombo{0, 0x200, "Umschalt+A"}, true, QKeySequence("Shift+A")},
        {"fixed keys", KeyCombo{36, 0x100, "Strg+Return"}, true, QKeySequence("Ctrl+Return")},
        {"Super is Meta", KeyCombo{53, 0x1800, "Alt+Super+Esc"}, true, QKeySequence("Meta+Alt+Esc")},
        {"punctuation", KeyCombo{43, 0x100, "Strg+,"}, true, QKeySequence("Ctrl+,")},
    };
    for (const Row& r : rows) {
        // A fresh item for each row, so an unbound one shows an empty sequence and not the
        // shortcut of the row before.
        QAction item;
        EXPECT_EQ(bindShortcut(item, r.combo), r.bound) << r.name;
        EXPECT_EQ(item.shortcut(), r.sequence) << r.name;
    }
    // Each of the four modifiers has its own bit in the menu value; Strg, for one, goes from 0x100
    // to 0x100000.
    EXPECT_EQ((KeyCombo{0, 0x1B00, {}}).menuModifiers(), 0x1E0000u);
    // The input is 0x501, of which 0x1 and 0x400 have no menu counterpart, so Strg alone remains.
    EXPECT_EQ((KeyCombo{0, 0x100 | 0x1 | 0x400, {}}).menuModifiers(), 0x100000u) << "other bits are dropped";
}

} // namespace
