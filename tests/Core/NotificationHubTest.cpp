/*
 * Checks that posts reach the observers of their name, on the main thread, until an observer is
 * removed or its context is destroyed. All tests use the one shared hub, and their observers refer
 * to local variables. Each observer must therefore be gone before its test returns, through its
 * token or through its context.
 */
#include "Core/NotificationHub.h"
#include "Platform/Dispatch.h"
#include "support/TestSupport.h"

#include <atomic>
#include <gtest/gtest.h>

namespace {

TEST(NotificationHub, namesAreTheSystemsOwn) {
    // Spelled out here so that a changed text fails, even if every user of the constant still
    // agrees with it.
    EXPECT_EQ(NotificationName::TastlinOpenSettings, QStringLiteral("Tastlin.openSettings"));
    EXPECT_EQ(NotificationName::TastlinTakeScreenshot, QStringLiteral("Tastlin.takeScreenshot"));
    EXPECT_EQ(NotificationName::TastlinCloseEverything, QStringLiteral("Tastlin.closeEverything"));
    EXPECT_EQ(NotificationName::TastlinShowSyntaxHelp, QStringLiteral("Tastlin.showSyntaxHelp"));
    EXPECT_EQ(NotificationName::TastlinShowImage, QStringLiteral("Tastlin.showImage"));
    EXPECT_EQ(NotificationName::TastlinHotkeyFired, QStringLiteral("Tastlin.hotkeyFired"));
}

TEST(NotificationHub, aPostOnTheMainThreadReachesEveryObserverOfItsNameAtOnce) {
    auto& hub = NotificationHub::shared();
    // Records the order as well as the calls: observers run in the order in which they registered.
    QStringList calls;
    const auto a = hub.observe(NotificationName::TastlinShowImage, [&](const std::any& object) {
        calls << QStringLiteral("a:") + std::any_cast<QString>(object);
    });
    const auto b = hub.observe(NotificationName::TastlinShowImage, [&](const std::any&) { calls << "b"; });
    const auto other =
        hub.observe(NotificationName::TastlinOpenSettings, [&](const std::any&) { calls << "other"; });
    // The result is compared right after the post, with no waiting, so delivery has to happen
    // inside the call.
    hub.post(NotificationName::TastlinShowImage, QStringLiteral("bild"));
    EXPECT_EQ(calls, (QStringList{"a:bild", "b"}));

    hub.remove(a);
    // Carries no object. The removed observer would throw in any_cast if it were still called.
    hub.post(NotificationName::TastlinShowImage);
    EXPECT_EQ(calls, (QStringList{"a:bild", "b", "b"}));
    hub.remove(b);
    hub.remove(other);
}

TEST(NotificationHub, observersRunOnTheMainThreadWhenPostedFromAWorker) {
    auto& hub = NotificationHub::shared();
    std::atomic<int> onMain{0};
    std::atomic<int> elsewhere{0};
    const auto token = hub.observe(NotificationName::TastlinHotkeyFired, [&](const std::any& object) {
        (Dispatch::isMainThread() ? onMain : elsewhere) += std::any_cast<int>(object);
    });
    // The literal 7 travels as an int, and the observer's any_cast has to name exactly that type.
    Dispatch::concurrentAsync(QStringLiteral("test.hub"),
                              [&] { hub.post(NotificationName::TastlinHotkeyFired, 7); });
    // A post from a worker is not finished for the observer when it returns, so the test waits for
    // the sum and then checks that nothing ran elsewhere.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return onMain == 7; }));
    EXPECT_EQ(elsewhere, 0);
    hub.remove(token);
}

TEST(NotificationHub, anObserverEndsWithItsContext) {
    auto& hub = NotificationHub::shared();
    int calls = 0;
    auto* context = new QObject;
    // The token is dropped, so deleting the context is what ends this observer. The second post
    // must leave the count at 1.
    hub.observe(
        NotificationName::TastlinCloseEverything, [&](const std::any&) { ++calls; }, context);
    hub.post(NotificationName::TastlinCloseEverything);
    delete context;
    hub.post(NotificationName::TastlinCloseEverything);
    EXPECT_EQ(calls, 1);
}

} // namespace
