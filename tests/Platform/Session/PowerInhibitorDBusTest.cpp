// The D-Bus inhibitor against small stand-ins for the desktop's services on a private session bus.
// The stand-ins answer on a connection and a thread of their own, so the inhibitor's blocking calls
// travel through the bus daemon as they would against a real desktop.
#include "Core/System/Caffeine.h"
#include "Platform/Session/DBusPowerInhibitor.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QThread>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <mutex>

namespace {

// Stands in for the screen saver service. Its slots run on the fixture's service thread while the
// test reads the records from the main thread, so the lists are touched only under the lock and
// handed out as copies. QDBusContext is what lets a slot answer with an error.
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QList<QStringList> inhibited() {
        std::lock_guard guard(lock_);
        return inhibited_;
    }
    QList<uint> released() {
        std::lock_guard guard(lock_);
        return released_;
    }
    // Atomic because the test sets it while the slot reads it on the service thread.
    std::atomic<bool> refuse = false;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason) {
        if (refuse) {
            // Once an error reply is sent, Qt ignores the slot's return value, so the caller sees
            // AccessDenied and not a cookie of 0. A refused call is not recorded either.
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
            return 0;
        }
        std::lock_guard guard(lock_);
        inhibited_.append({application, reason});
        return next_++;
    }
    void UnInhibit(uint cookie) {
        std::lock_guard guard(lock_);
        released_.append(cookie);
    }

private:
    std::mutex lock_;
    QList<QStringList> inhibited_;
    QList<uint> released_;
    // Cookies count up from here: the first call gets 41, the next 42. A test can thus tell that
    // the very cookie it was given came back.
    uint next_ = 41;
};

// One request object as the portal hands it out. It counts its closings in the portal's counter,
// which it holds by reference; as a child of the portal it is deleted along with it.
class FakeRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    explicit FakeRequest(std::atomic<int>& closed, QObject* parent) : QObject(parent), closed_(closed) {}
public Q_SLOTS:
    // Only counts: the object stays registered, so closing one request twice would show as 2.
    void Close() { ++closed_; }

private:
    std::atomic<int>& closed_;
};

// Stands in for the portal, which gives no cookie: each Inhibit returns the path of a new request
// object, and calling Close on that object ends the inhibition.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit FakePortal(QDBusConnection connection) : connection_(std::move(connection)) {}
    struct Call {
        uint flags;
        QString reason;
    };
    QList<Call> calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // Raised by the request objects on the service thread and polled by the test, hence atomic.
    std::atomic<int> closed = 0;

public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString&, uint flags, const QVariantMap& options) {
        std::lock_guard guard(lock_);
        calls_.append({flags, options.value(QStringLiteral("reason")).toString()});
        // The size is taken after the append, so the first path ends in t1 and the second in t2,
        // and no two requests share one.
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t%1").arg(calls_.size());
        // The object is registered before its path is returned, so a Close sent right after the
        // reply finds it. It is created inside the slot and so on the portal's own thread, as Qt
        // demands of a child.
        connection_.registerObject(path, new FakeRequest(closed, this), QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection connection_;
    std::mutex lock_;
    QList<Call> calls_;
};

class PowerInhibitorDBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus (dbus-run-session)";
        thread_.start();
        // No parent, because an object with a parent cannot be moved to another thread.
        screenSaver = new FakeScreenSaver;
        screenSaver->moveToThread(&thread_);
    }
    void TearDown() override {
        Caffeine::resetForTesting();
        // Frees the name, so the next test's fixture opens a new connection under it. This one
        // closes when its last copies, in services_ and in the portal, are gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
        thread_.quit();
        thread_.wait();
        delete screenSaver;
        delete portal;
    }

    void offerScreenSaver() {
        // The object is registered before the service name, so a caller who finds the name finds
        // the object too.
        ASSERT_TRUE(services_.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), screenSaver,
                                             QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(services_.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }
    void offerPortal() {
        // The portal gets a copy of the connection, as it has to register its request objects on
        // the same one that has the service name.
        portal = new FakePortal(services_);
        portal->moveToThread(&thread_);
        ASSERT_TRUE(services_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                                             QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(services_.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    // logind lives on the system bus, which the tests replace by one that leads nowhere.
    static QDBusConnection noSystemBus() {
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tastlin-test-bus"),
                                             QStringLiteral("nowhere"));
    }

    QThread thread_;
    // Apart from sessionBus(), which the inhibitor uses, so its calls really cross the bus.
    QDBusConnection services_ =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-desktop"));
    FakeScreenSaver* screenSaver = nullptr;
    FakePortal* portal = nullptr;
};

TEST_F(PowerInhibitorDBusTest, theScreenSaverKeepsTheDisplayOnWhenThereIsNoPortal) {
    offerScreenSaver();
    DBusPowerInhibitor inhibitor(QDBusConnection::sessionBus(), noSystemBus());
    const auto held =
        inhibitor.acquire(PowerInhibitor::Kind::display, QStringLiteral("Tastlin: wach halten"));
    EXPECT_EQ(held.error, 0);
    ASSERT_NE(held.handle, 0u);
    EXPECT_EQ(screenSaver->inhibited(), (QList<QStringList>{{"Tastlin", "Tastlin: wach halten"}}));

    inhibitor.release(held.handle);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return screenSaver->released() == QList<uint>{41}; }));
    inhibitor.release(held.handle); // a second release is ignored
    inhibitor.release(12345);

    // The screen saver would keep the screen on, which the system kind must not; logind is out of reach.
    const auto system = inhibitor.acquire(PowerInhibitor::Kind::system,
                                          QStringLiteral("Tastlin: wach halten, Bildschirm darf schlafen"));
    EXPECT_EQ(system.handle, 0u);
    EXPECT_EQ(system.error, PowerInhibitor::unsupported);
    // Both services tried for this kind are listed, and the screen saver is not among them
    // although it is on offer.
    EXPECT_EQ(system.unanswered, (QStringList{"org.freedesktop.portal.Desktop", "org.freedesktop.login1"}));
    // Still the one call from the display request above.
    EXPECT_EQ(screenSaver->inhibited().size(), 1);
}

TEST_F(PowerInhibitorDBusTest, thePortalComesFirstAndIsReleasedByClosingTheRequest) {
    offerScreenSaver();
    offerPortal();
    DBusPowerInhibitor inhibitor(QDBusConnection::sessionBus(), noSystemBus());
    const auto display =
        inhibitor.acquire(PowerInhibitor::Kind::display, QStringLiteral("Tastlin: wach halten"));
    const auto system = inhibitor.acquire(PowerInhibitor::Kind::system,
                                          QStringLiteral("Tastlin: wach halten, Bildschirm darf schlafen"));
    ASSERT_NE(display.handle, 0u);
    ASSERT_NE(system.handle, 0u);
    // Two holds at the same time need handles of their own, or one could not be released without
    // the other.
    EXPECT_NE(display.handle, system.handle);
    const auto calls = portal->calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].flags, 4u | 8u); // suspend and idle
    EXPECT_EQ(calls[0].reason, QStringLiteral("Tastlin: wach halten"));
    EXPECT_EQ(calls[1].flags, 4u); // suspend only: the screen may blank
    EXPECT_EQ(calls[1].reason, QStringLiteral("Tastlin: wach halten, Bildschirm darf schlafen"));
    // The screen saver was on offer all along, so the portal's answer alone kept it from being
    // asked.
    EXPECT_TRUE(screenSaver->inhibited().isEmpty());

    inhibitor.release(display.handle);
    inhibitor.release(system.handle);
    // Each release closes its own request, so two releases make two closings.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return portal->closed == 2; }));
}

TEST_F(PowerInhibitorDBusTest, aRefusingServiceAndNoServiceAtAllReachTheUserAsRefusals) {
    // The same inhibitor stays in place through all three stages below: no service, a refusing
    // one, a willing one.
    Caffeine::setInhibitor(
        std::make_shared<DBusPowerInhibitor>(QDBusConnection::sessionBus(), noSystemBus()));
    Caffeine::apply(Caffeine::Intent::endless());
    EXPECT_FALSE(Caffeine::isAwake());
    // Here nobody answered, so the text lists the services that were asked. A service that answers
    // with a refusal gets another text further down.
    EXPECT_EQ(Caffeine::lastError(),
              QStringLiteral("Das System hat das Wachhalten abgelehnt (keiner der gefragten Dienste antwortet: "
                             "org.freedesktop.portal.Desktop, org.freedesktop.ScreenSaver)."));
    EXPECT_EQ(Caffeine::row(Caffeine::Intent::endless()).title,
              QStringLiteral("Wach halten geht gerade nicht"));

    // The service appears after a failed attempt. The next apply must find it, so an earlier
    // silence may not be remembered.
    offerScreenSaver();
    screenSaver->refuse = true;
    Caffeine::apply(Caffeine::Intent::endless());
    // Only the service that refused is named; the portal, which is still absent, is no longer
    // mentioned.
    EXPECT_EQ(Caffeine::lastError(),
              QStringLiteral("Das System hat das Wachhalten abgelehnt (org.freedesktop.ScreenSaver verweigert es)."));

    screenSaver->refuse = false;
    Caffeine::apply(Caffeine::Intent::endless());
    EXPECT_TRUE(Caffeine::isAwake());
    // A success clears the error left by the attempt before it.
    EXPECT_FALSE(Caffeine::lastError());
    Caffeine::apply(Caffeine::Intent::off());
    // One release is expected although three attempts were made: only the last of them got a
    // cookie.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return screenSaver->released().size() == 1; }));
}

} // namespace

#include "PowerInhibitorDBusTest.moc"
