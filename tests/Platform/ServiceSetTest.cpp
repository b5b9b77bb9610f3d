#include "Platform/LazyService.h"
#include "Platform/ServiceSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Counter {
    int value = 0;
};

int made = 0;
std::shared_ptr<Counter> makeCounter() {
    ++made;
    return std::make_shared<Counter>();
}

} // namespace

// The check names the first hole by its member's name, whatever kind of member it is.
TEST(ServiceSet, theFirstEmptyMemberIsNamed) {
    const std::function<void()> set = [] {};
    const std::function<void()> empty;
    const auto object = std::make_shared<Counter>();
    const std::shared_ptr<Counter> none;
    struct Row {
        const char* name;
        std::optional<QString> missing;
        std::optional<QString> expected;
    };
    const Row rows[] = {
        {"a whole set", ServiceSet::missing("run object", set, object), std::nullopt},
        {"an empty function", ServiceSet::missing("run later", set, empty), QStringLiteral("later")},
        {"an empty object", ServiceSet::missing("object run", none, set), QStringLiteral("object")},
        {"the first of two holes", ServiceSet::missing("run  later\nobject", set, empty, none), QStringLiteral("later")},
        {"a hole past the names", ServiceSet::missing("run", set, empty), QStringLiteral("1")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.missing, row.expected) << row.name;
}

// A set with a hole stops a debug build where it is taken, naming the owner and the member.
TEST(ServiceSetDeathTest, aSetWithAnEmptyMemberIsRefused) {
#ifdef QT_NO_DEBUG
    GTEST_SKIP() << "the check is a debug build's";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::function<void()> set = [] {};
    const std::function<void()> empty;
    EXPECT_DEATH(ServiceSet::require("Owner", "run later", set, empty), "Owner.*later");
#endif
}

// Made once, at the first use and not before; a test's own replaces it, and none brings the real one back.
TEST(LazyService, madeOnFirstUseUnlessReplaced) {
    made = 0;
    LazyService<Counter> service(makeCounter);
    EXPECT_EQ(service.inPlace(), nullptr);
    EXPECT_EQ(made, 0);
    service.get().value = 7;
    EXPECT_EQ(service.get().value, 7);
    EXPECT_EQ(made, 1);

    auto fake = std::make_shared<Counter>();
    service.set(fake);
    EXPECT_EQ(&service.get(), fake.get());
    service.set(nullptr);
    EXPECT_EQ(service.inPlace(), nullptr);
    EXPECT_EQ(service.get().value, 0);
    EXPECT_EQ(made, 2);
}
