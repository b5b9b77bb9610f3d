#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// The user's keyring, holding generic-password items named by service and account. Answers are the
// status numbers the stores were designed around, so the key rules read the same on every platform.
// Implementations never ask the user anything: a locked item or collection is reported, not unlocked.
class Keychain {
public:
    enum Status : int {
        success = 0,
        itemNotFound = -25300,
        interactionNotAllowed = -25308, // locked; unlocking would need the user
        notAvailable = -25291,          // no keyring service on the session bus
        otherFailure = -67000,          // any other error of the keyring service; logged where it happens
    };

    struct Lookup {
        int status = itemNotFound;
        QByteArray data; // the secret when status is success
    };

    virtual ~Keychain() = default;
    virtual Lookup copyMatching(const QString& service, const QString& account) = 0;
    // Deletes every item with that service and account that can be reached without unlocking.
    virtual int deleteItems(const QString& service, const QString& account) = 0;
    virtual int add(const QString& service, const QString& account, const QString& label,
                    const QByteArray& data) = 0;

    // The Secret Service on the session bus (libsecret).
    static std::shared_ptr<Keychain> secretService();
};
