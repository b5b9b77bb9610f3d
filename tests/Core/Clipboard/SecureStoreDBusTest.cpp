// The sealed store with the real keyring daemon on a private session bus.
#include "Core/Clipboard/SecureStore.h"
#include "Core/Clipboard/Snippets.h"
#include "Platform/Log.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/Storage/SecretServiceKeychain.h"
#include "support/KeyringDaemon.h"
#include "support/TestSecureStore.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened and an empty one both give an empty array, so a caller that needs
// the file must check for emptiness first.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SecureStoreDBusTest, snippetsSealedUnderAKeyTheKeyringLostAreSetAsideNotReplaced) {
    if (!KeyringDaemon::installed()) GTEST_SKIP() << "gnome-keyring-daemon is not installed";
    KeyringDaemon daemon;
    ASSERT_TRUE(daemon.start()) << "the keyring daemon did not come up on the session bus";
    auto keychain = std::make_shared<SecretServiceKeychain>();
    TestSecureStore::open(keychain);
    // Snippets keeps its own cache beside the store, so both are put back; a list cached earlier
    // would otherwise hide what the file holds.
    Snippets::resetForTesting();
    const QString path = SecureStore::directory() + QLatin1Char('/') + Snippets::fileName;

    const Snippet mine{"sig", "Signatur", "Gruß, {{eingabe:Wer}}"};
    Snippets::save({mine});
    const QByteArray sealed = bytesOf(path);
    ASSERT_FALSE(sealed.isEmpty());

    // A keyring reset: the item is gone, and the next start makes a new key.
    ASSERT_EQ(keychain->deleteItems(AppIdentity::identifier(), SecureStore::keychainAccount),
              Keychain::success);
    // The keychain object stays the same; only what the process remembered is dropped, so the lost
    // item is noticed at the next access.
    TestSecureStore::restart(keychain);
    Snippets::resetForTesting();
    QStringList logged;
    // The capture refers to the local list, so it is taken off again before the test ends.
    Log::setCapture([&](const QString& line) { logged << line; });
    EXPECT_EQ(Snippets::all(), Snippets::defaults());
    const Snippet fresh{"neu", "Neu", "neu"};
    Snippets::save({fresh});
    Log::setCapture({});

    // Sealing the same list again would give other bytes through a new nonce, so equality shows
    // that the sealed file itself was kept.
    EXPECT_EQ(bytesOf(path + ".unreadable"), sealed) << "the old snippets wait for their key";
    EXPECT_TRUE(logged.contains("[Tastlin] Datei mit dem jetzigen Schlüssel nicht lesbar, aufbewahrt als " +
                                path + ".unreadable"))
        << logged.join('\n').toStdString();
    EXPECT_EQ(SecureStore::read<Snippet>(Snippets::fileName), QList<Snippet>{fresh});

    TestSecureStore::close();
    Snippets::resetForTesting();
}

} // namespace
