#pragma once

#include "Platform/Storage/Keychain.h"

// The Secret Service (GNOME Keyring, KWallet's bridge, KeePassXC) through libsecret. Items are looked
// up without unlocking: a locked item answers interactionNotAllowed instead of raising an unlock
// prompt, and an add goes only into the default collection when it is already unlocked.
class SecretServiceKeychain : public Keychain {
public:
    Lookup copyMatching(const QString& service, const QString& account) override;
    int deleteItems(const QString& service, const QString& account) override;
    int add(const QString& service, const QString& account, const QString& label,
            const QByteArray& data) override;
};
