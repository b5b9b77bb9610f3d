#pragma once

#include "Platform/Storage/Keychain.h"

#include <QHash>
#include <QPair>
#include <optional>

// A keyring in memory for tests: it holds items, can answer a forced status for lookups or adds, and
// counts the calls so tests can see whether the keyring was touched.
class FakeKeychain : public Keychain {
public:
    Lookup copyMatching(const QString& service, const QString& account) override;
    int deleteItems(const QString& service, const QString& account) override;
    int add(const QString& service, const QString& account, const QString& label,
            const QByteArray& data) override;

    void setItem(const QString& service, const QString& account, const QByteArray& data);
    std::optional<QByteArray> item(const QString& service, const QString& account) const;

    std::optional<int> lookupStatus; // answered instead of looking up, when set
    std::optional<int> addStatus;    // answered instead of adding, when set
    int lookups = 0;
    int deletes = 0;
    int adds = 0;
    int calls() const { return lookups + deletes + adds; }

private:
    QHash<QPair<QString, QString>, QByteArray> items_;
};
