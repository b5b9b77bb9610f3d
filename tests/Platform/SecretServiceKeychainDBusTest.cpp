/*
 * Runs the keychain against a real keyring daemon on the session bus and checks the status it
 * reports for an unlocked keyring, a locked one and a missing bus. KeyringDaemon starts the
 * program and waits until defaultCollectionReady sees a usable default collection, since calls
 * made earlier could fail for lack of one. Tests that need the daemon are skipped where it is not
 * installed, while a daemon that is installed but does not come up is a failure.
 */
#include "Platform/SecretServiceKeychain.h"

#include "Platform/Crypto.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// The tests store under this pair, and a lookup must match both parts to find the item.
const QString service = QStringLiteral("de.korlumenwerk.Tastlin");
const QString account = QStringLiteral("clipboard-key");

// Ready once the daemon is on the bus and its unlocked login keyring is the default collection.
bool defaultCollectionReady() {
    auto* bus = QDBusConnection::sessionBus().interface();
    // A failed query yields a default value of false here, so it counts as not ready yet and the
    // caller can ask again.
    if (!bus || !bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    call << QStringLiteral("default");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // ReadAlias answers with the path "/" when no collection carries the alias, so a reply by
    // itself does not mean there is a default collection.
    return qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path() != QStringLiteral("/");
}

bool lockDefaultCollection() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    // Lock takes a list of object paths, and the alias path names the default collection without
    // knowing its real name.
    call << QVariant::fromValue(
        QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/aliases/default")});
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

// A keyring daemon of our own on the test's private bus, unlocked with an empty password, stopped with
// the test. HOME is the test's temporary home, so its keyrings never touch the user's.
class KeyringDaemon {
public:
    // Returns false if the program is missing, does not start within 10 seconds or has no default
    // collection after another 20. The destructor cleans up in each case.
    bool start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (program.isEmpty()) return false;
        process_.setProgram(program);
        // In the foreground the daemon stays the direct child of process_, so the destructor can
        // stop it.
        process_.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                               QStringLiteral("--components=secrets")});
        process_.start();
        if (!process_.waitForStarted(10000)) return false;
        process_.write("\n"); // an empty password, typed as an empty line
        // Closing the channel gives the daemon the end of its input, so it does not wait for more
        // of the password.
        process_.closeWriteChannel();
        return TestSupport::waitUntil(defaultCollectionReady, 20.0);
    }
    ~KeyringDaemon() {
        // The process may never have started, or may have ended by itself, and then there is
        // nothing to stop.
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        // The daemon gets 5 seconds to end by itself before it is killed. The second wait lets the
        // process be collected before QProcess is destroyed.
        if (!process_.waitForFinished(5000)) process_.kill(), process_.waitForFinished(5000);
    }

private:
    QProcess process_;
};

TEST(SecretServiceKeychain, addsReadsAndDeletesTheKeyInAnUnlockedKeyring) {
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is not installed";
    // Declared before the keychain, the daemon is destroyed after it and so outlives its user.
    KeyringDaemon daemon;
    ASSERT_TRUE(daemon.start()) << "the keyring daemon did not come up on the session bus";

    SecretServiceKeychain keychain;
    // A fresh keyring must answer that the item is not found, which also shows that the service
    // itself was reached.
    EXPECT_EQ(keychain.copyMatching(service, account).status, Keychain::itemNotFound);

    const QByteArray key = Crypto::newKey();
    ASSERT_EQ(keychain.add(service, account, QStringLiteral("Tastlin"), key), Keychain::success);
    const Keychain::Lookup found = keychain.copyMatching(service, account);
    EXPECT_EQ(found.status, Keychain::success);
    EXPECT_EQ(found.data, key);
    // Another account under the same service is another item.
    EXPECT_EQ(keychain.copyMatching(service, QStringLiteral("other")).status, Keychain::itemNotFound);

    // Adding again replaces instead of piling up a second item.
    const QByteArray second = Crypto::newKey();
    ASSERT_EQ(keychain.add(service, account, QStringLiteral("Tastlin"), second), Keychain::success);
    EXPECT_EQ(keychain.copyMatching(service, account).data, second);

    EXPECT_EQ(keychain.deleteItems(service, account), Keychain::success);
    EXPECT_EQ(keychain.copyMatching(service, account).status, Keychain::itemNotFound);
}

TEST(SecretServiceKeychain, reportsALockedKeyringInsteadOfAskingForItsPassword) {
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is not installed";
    KeyringDaemon daemon;
    ASSERT_TRUE(daemon.start());
    SecretServiceKeychain keychain;
    const QByteArray key = Crypto::newKey();
    // The key is stored while the keyring is still open, so the refusals below concern an item
    // that does exist.
    ASSERT_EQ(keychain.add(service, account, QStringLiteral("Tastlin"), key), Keychain::success);
    ASSERT_TRUE(lockDefaultCollection());

    const Keychain::Lookup locked = keychain.copyMatching(service, account);
    // A locked keyring must not look like a missing item: a caller that took it for one could
    // create a new key although the old one still exists.
    EXPECT_EQ(locked.status, Keychain::interactionNotAllowed);
    EXPECT_TRUE(locked.data.isEmpty());
    EXPECT_EQ(keychain.add(service, account, QStringLiteral("Tastlin"), Crypto::newKey()),
              Keychain::interactionNotAllowed);
    // Deleting is refused as well, so a locked item is not reported as gone.
    EXPECT_EQ(keychain.deleteItems(service, account), Keychain::interactionNotAllowed);
}

TEST(SecretServiceKeychain, withoutASessionBusReportsTheServiceMissing) {
    // Each test runs in its own process, so no bus connection is cached yet.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The address names a socket that does not exist, so connecting fails. It is set before the
    // first use of the bus, because Qt keeps the session connection for the whole process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tastlin-test-bus");
    SecretServiceKeychain keychain;
    // A missing service has a status of its own, apart from an item that is not found and from a
    // locked keyring.
    EXPECT_EQ(keychain.copyMatching(service, account).status, Keychain::notAvailable);
    EXPECT_EQ(keychain.add(service, account, QStringLiteral("Tastlin"), Crypto::newKey()),
              Keychain::notAvailable);
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

} // namespace
