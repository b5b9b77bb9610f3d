/*
 * Checks keyboard layouts that need no X server: the one the process falls back to without a
 * display, and those compiled from layout names. Keys are given as Mac key codes, so one number
 * means the same position on each layout.
 */
#include "Platform/X11/KeyboardLayout.h"
#include "Platform/X11/XkbKeyboardLayout.h"

#include <gtest/gtest.h>

namespace {

// Sets environment variables for the life of the object.
class ScopedEnvironment {
public:
    // A nullopt value removes the variable. List a name only once, since the saved values are put
    // back in list order.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::optional<QByteArray>>> values) {
        for (const auto& [name, value] : values) {
            // qgetenv gives an empty result for an unset variable too, so being unset is recorded
            // separately and restored as such.
            saved_.append(
                {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            value ? qputenv(name, *value) : qunsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_)
            value ? qputenv(name, *value) : qunsetenv(name);
    }

private:
    QList<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

TEST(KeyboardLayout, withoutADisplayTheEnvironmentNamesTheLayout) {
    ScopedEnvironment environment{{"DISPLAY", std::nullopt}, {"XKB_DEFAULT_LAYOUT", "fr"}};
    // Dropping the process layout makes current() build a new one, which then sees the changed
    // environment.
    const auto before = KeyboardLayout::setCurrent(nullptr);
    KeyboardLayout& layout = KeyboardLayout::current();
    EXPECT_EQ(layout.character(12), QStringLiteral("a"));
    // The number rises across a replaced layout object too, so data cached under the old number is
    // recognised as stale.
    EXPECT_GT(layout.generation(), before ? before->generation() : 0u);
    KeyboardLayout::setCurrent(before);
}

TEST(KeyboardLayout, compiledNamesAndWhatKeysType) {
    // A name that cannot be compiled gives null, not a default layout.
    EXPECT_EQ(XkbKeyboardLayout::fromNames(QStringLiteral("no-such-layout")), nullptr);
    const auto list = XkbKeyboardLayout::fromNames(QStringLiteral("us,de"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->group(), 0u) << "a list starts in its first group";
    EXPECT_EQ(list->character(6), QStringLiteral("z"));

    const auto german = XkbKeyboardLayout::fromNames(QStringLiteral("de"));
    ASSERT_TRUE(german);
    EXPECT_EQ(german->character(10), std::nullopt) << "a dead key types nothing by itself";
    EXPECT_EQ(german->keyCharacters(10), QStringLiteral("^")) << "but is named by its accent";
    const auto noDeadKeys = XkbKeyboardLayout::fromNames(QStringLiteral("de"), QStringLiteral("nodeadkeys"));
    ASSERT_TRUE(noDeadKeys);
    EXPECT_EQ(noDeadKeys->character(10), QStringLiteral("^"));
    EXPECT_EQ(german->character(36), QStringLiteral("\r"));
    EXPECT_EQ(german->character(123), std::nullopt) << "an arrow types nothing";
}

} // namespace
