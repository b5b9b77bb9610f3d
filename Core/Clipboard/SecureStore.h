#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Keychain;

// The one way private data is kept on disk: a JSON value sealed with AES-256-GCM under a key from the
// user's keyring, one file per value in the data folder, written atomically and readable by the user
// alone. Callers never see an error: a value that cannot be written stays in memory, a file that cannot
// be read counts as absent, and is renamed aside ("….unreadable", numbered) before a write would
// replace it. Main thread only, except `unavailable`, which any thread may read.
namespace SecureStore {

inline constexpr const char* keychainAccount = "clipboard-key";

// The key rule: a keyring lookup may lead to a new key only when it succeeded (with no usable key in it)
// or found nothing. Any other status (locked, cancelled, no service, unreadable) must never replace the
// key, since a new key makes every file sealed with the old one unreadable.
bool mayCreateKey(int lookupStatus);

// The data folder, created on access.
QString directory();

// No keyring key can be had (or the program runs outside its installation): nothing is being written.
bool unavailable();

// Writes the value as compact UTF-8 JSON. Without a keyring key nothing is written, so a run outside the
// installation or with a locked keyring never replaces a file sealed with the real key.
void writeJson(const QJsonValue& value, const QString& fileName);
// The stored value, or nothing when there is no key, no file, or it does not open or parse.
std::optional<QJsonValue> readJson(const QString& fileName);

// Whether this process has read (or written) the file with the keyring key. A file read while no key
// was at hand may hold data the caller never saw.
bool wasReadWithKey(const QString& fileName);
// For a file not yet read with the keyring key: reads it now (if a key can be had) so the caller can
// merge it into what it is about to write. Nothing when the file was already read, or still cannot be.
std::optional<QJsonValue> storedBeforeFirstWrite(const QString& fileName);

// Lists of records with `QJsonValue toJson() const` and `static std::optional<T> fromJson(const
// QJsonValue&)`.
template <typename T> QJsonArray encodeList(const QList<T>& list) {
    QJsonArray array;
    for (const T& item : list)
        array.append(item.toJson());
    return array;
}

// One undecodable record makes the whole list unreadable, as a strict decoder would.
template <typename T> std::optional<QList<T>> decodeList(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    QList<T> list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const QJsonValue& item : array) {
        std::optional<T> decoded = T::fromJson(item);
        if (!decoded) return std::nullopt;
        list.append(std::move(*decoded));
    }
    return list;
}

template <typename T> void write(const QList<T>& list, const QString& fileName) {
    writeJson(encodeList(list), fileName);
}

template <typename T> std::optional<QList<T>> read(const QString& fileName) {
    const std::optional<QJsonValue> value = readJson(fileName);
    if (!value) return std::nullopt;
    return decodeList<T>(*value);
}

// Writes the list; before the first write of a file that was not read with the keyring key, the stored
// list is read and merge(current, stored) is written instead, so entries of an earlier run are not
// replaced by the few made since a start without the key. Returns the list that now stands.
template <typename T>
QList<T> writeMerging(const QList<T>& list, const QString& fileName,
                      const std::function<QList<T>(const QList<T>& current, const QList<T>& stored)>& merge) {
    QList<T> result = list;
    if (const std::optional<QJsonValue> stored = storedBeforeFirstWrite(fileName))
        if (const std::optional<QList<T>> decoded = decodeList<T>(*stored)) result = merge(list, *decoded);
    write(result, fileName);
    return result;
}

// Setting the key up anew, for when the keyring's key cannot be read: the named files are renamed aside
// first ("….unreadable", numbered, as above), never deleted, since only the old key opens them; then the
// keyring's item is replaced by a new key, which this process uses from now on. When the keyring takes
// no new key the files get their names back and nothing changes.
struct Renewal {
    bool ok = false;
    QStringList setAside; // the new paths of the files set aside
};
Renewal renewKey(const QStringList& fileNames);

// Test seams: the keyring and clock in use, and a return to the state of a fresh process.
void setKeychain(std::shared_ptr<Keychain> keychain);
void setClock(std::shared_ptr<Clock> clock);
void resetForTesting();

} // namespace SecureStore
