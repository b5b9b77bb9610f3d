/*
 * Answers keyring calls from a hash keyed by service and account, counting each call before a
 * forced status can cut it short.
 */
#include "doubles/Platform/Storage/FakeKeychain.h"

Keychain::Lookup FakeKeychain::copyMatching(const QString& service, const QString& account) {
    ++lookups;
    if (lookupStatus) return {*lookupStatus, {}};
    const auto found = items_.constFind({service, account});
    if (found == items_.constEnd()) return {itemNotFound, {}};
    return {success, *found};
}

int FakeKeychain::deleteItems(const QString& service, const QString& account) {
    ++deletes;
    // remove() gives the number of entries dropped, so deleting the same pair twice answers
    // itemNotFound the second time.
    return items_.remove({service, account}) > 0 ? success : itemNotFound;
}

int FakeKeychain::add(const QString& service, const QString& account, const QString&,
                      const QByteArray& data) {
    ++adds;
    // A forced status returns before the insert, so the stored items stay as they were.
    if (addStatus) return *addStatus;
    items_.insert({service, account}, data);
    return success;
}

// Leaves the counters alone, so a test can seed items without disturbing calls().
void FakeKeychain::setItem(const QString& service, const QString& account, const QByteArray& data) {
    items_.insert({service, account}, data);
}

std::optional<QByteArray> FakeKeychain::item(const QString& service, const QString& account) const {
    const auto found = items_.constFind({service, account});
    if (found == items_.constEnd()) return std::nullopt;
    return *found;
}
