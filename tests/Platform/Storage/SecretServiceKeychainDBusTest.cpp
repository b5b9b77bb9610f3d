/*
 * Runs the keychain against a real keyring daemon on the session bus and checks the status for
 * each state it can be in: unlocked, locked, or with no bus at all. An item is found by service
 * and account together. The daemon has to be up before the keychain is used, and a test that needs
 * it is skipped where it is not installed.
 */
#include "Platform/Storage/SecretServiceKeychain.h"

#include "Platform/Storage/Crypto.h"
#include "support/KeyringDaemon.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString service = QStringLiteral("de.korlumenwerk.Tastlin");
const QString account = QStringLiteral("clipboard-key");

TEST(SecretServiceKeychain, addsReadsAndDeletesTheKeyInAnUnlockedKeyring) {
    if (!KeyringDaemon::installed()) GTEST_SKIP() << "gnome-keyring-daemon is not installed";
    KeyringDaemon daemon;
    ASSERT_TRUE(daemon.start()) << "the keyring daemon did not come up on the session bus";

    SecretServiceKeychain keychain;
    // The keyring starts without the item, so what is found later comes from this test.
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
    // Had the second add left the first item beside the new one, a delete that took only one of
    // them would show here.
    EXPECT_EQ(keychain.copyMatching(service, account).status, Keychain::itemNotFound);
}

TEST(SecretServiceKeychain, reportsALockedKeyringInsteadOfAskingForItsPassword) {
    if (!KeyringDaemon::installed()) GTEST_SKIP() << "gnome-keyring-daemon is not installed";
    KeyringDaemon daemon;
    ASSERT_TRUE(daemon.start());
    SecretServiceKeychain keychain;
    const QByteArray key = Crypto::newKey();
    ASSERT_EQ(keychain.add(service, account, QStringLiteral("Tastlin"), key), Keychain::success);
    // Locked only after the item was added, so the statuses below come from the lock and not from
    // a missing item.
    ASSERT_TRUE(KeyringDaemon::lockDefaultCollection());

    const Keychain::Lookup locked = keychain.copyMatching(service, account);
    EXPECT_EQ(locked.status, Keychain::interactionNotAllowed);
    EXPECT_TRUE(locked.data.isEmpty());
    // Writing and deleting report the lock as well, rather than waiting for someone to type a
    // password.
    EXPECT_EQ(keychain.add(service, account, QStringLiteral("Tastlin"), Crypto::newKey()),
              Keychain::interactionNotAllowed);
    EXPECT_EQ(keychain.deleteItems(service, account), Keychain::interactionNotAllowed);
}

TEST(SecretServiceKeychain, withoutASessionBusReportsTheServiceMissing) {
    // Each test runs in its own process, so no bus connection is cached yet.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Set before the keychain is made, since Qt reads the address when it first connects to the
    // session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tastlin-test-bus");
    SecretServiceKeychain keychain;
    EXPECT_EQ(keychain.copyMatching(service, account).status, Keychain::notAvailable);
    EXPECT_EQ(keychain.add(service, account, QStringLiteral("Tastlin"), Crypto::newKey()),
              Keychain::notAvailable);
    // Only EXPECT checks stand above, and they don't leave the test, so the address is restored
    // even when one fails.
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

} // namespace
