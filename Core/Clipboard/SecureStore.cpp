#include "Core/Clipboard/SecureStore.h"

#include "Platform/Storage/AppIdentity.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/Storage/Crypto.h"
#include "Platform/Storage/Keychain.h"
#include "Platform/LazyService.h"
#include "Platform/Log.h"
#include "Platform/Storage/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <atomic>

namespace {

// After a failed keyring attempt the keyring is left alone this long, so a locked keyring is not asked
// on every copy.
constexpr double retryPause = 300.0;

struct State {
    LazyService<Keychain> keychain{Keychain::secretService};
    LazyService<Clock> clock{Clock::system};
    std::optional<QByteArray> cachedKey;
    std::optional<double> lastFailedAttempt; // monotonic seconds
    std::optional<QByteArray> throwawayKey;
    QSet<QString> readWithKey;
    // Files known to hold nothing the current key cannot open: missing, opened, or set aside.
    QSet<QString> settled;
};

State& state() {
    static State value;
    return value;
}

std::atomic<bool> unavailableFlag{false};

Keychain& keychain() { return state().keychain.get(); }

Clock& clock() { return state().clock.get(); }

QString service() {
    return AppIdentity::identifier();
}
QString account() {
    return QString::fromLatin1(SecureStore::keychainAccount);
}

std::optional<QByteArray> fetchOrCreateKey() {
    Keychain& store = keychain();
    const Keychain::Lookup found = store.copyMatching(service(), account());
    if (found.status == Keychain::success && found.data.size() == Crypto::keyLength) return found.data;
    if (SecureStore::mayCreateKey(found.status)) {
        // Missing, empty or of the wrong size: only then is a new key made.
        const QByteArray key = Crypto::newKey();
        if (key.size() != Crypto::keyLength) return std::nullopt;
        store.deleteItems(service(), account());
        const int added =
            store.add(service(), account(),
                      QStringLiteral("Tastlin – Schlüssel für Zwischenablage und Textbausteine"), key);
        if (added != Keychain::success) return std::nullopt;
        return key;
    }
    Log::write(QStringLiteral("Schluessel nicht lesbar (Status ") + QString::number(found.status) +
               QStringLiteral(") — nichts geloescht"));
    return std::nullopt;
}

struct Key {
    QByteArray bytes;
    bool fromKeychain;
};

std::optional<Key> encryptionKey() {
    State& s = state();
    if (!AppIdentity::runningAsApp()) {
        if (!s.throwawayKey) s.throwawayKey = Crypto::newKey();
        unavailableFlag = true;
        return Key{*s.throwawayKey, false};
    }
    if (s.cachedKey) return Key{*s.cachedKey, true};
    // Monotonic time: a wall clock set back must not stretch the pause.
    const double now = clock().monotonic();
    if (s.lastFailedAttempt && now - *s.lastFailedAttempt < retryPause) return std::nullopt;
    const std::optional<QByteArray> key = fetchOrCreateKey();
    if (!key) {
        s.lastFailedAttempt = now;
        unavailableFlag = true;
        return std::nullopt;
    }
    s.cachedKey = key;
    s.lastFailedAttempt.reset();
    unavailableFlag = false;
    return Key{*key, true};
}

QString filePath(const QString& fileName) {
    return SecureStore::directory() + QLatin1Char('/') + fileName;
}

struct Opened {
    bool missing = false;
    std::optional<QJsonValue> value;
};

Opened openFile(const QString& fileName, const QByteArray& key) {
    const RegularFile::Contents contents = RegularFile::read(filePath(fileName), RegularFile::storeCap);
    if (contents.status == RegularFile::Contents::Status::missing) return {true, std::nullopt};
    if (!contents.ok()) return {};
    const std::optional<QByteArray> plain = Crypto::open(contents.bytes, key);
    if (!plain) return {};
    // The top-level value is an array; QJsonDocument would also take an object, which no store holds.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*plain, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return {};
    return {false, QJsonValue(document.array())};
}

// Before the first write of a file this process has not opened: a file there that the key does not open
// (sealed under a key the keyring has since lost, or damaged) is renamed aside, never replaced, so its
// owner can still restore the old key. False when it stays in the way and nothing may be written.
bool clearForWriting(const QString& fileName, const QByteArray& key) {
    State& s = state();
    if (s.settled.contains(fileName)) return true;
    const Opened opened = openFile(fileName, key);
    if (!opened.missing && !opened.value) {
        const std::optional<QString> aside =
            RegularFile::moveAside(filePath(fileName), QStringLiteral(".unreadable"));
        if (!aside) {
            Log::write(QStringLiteral("Nicht lesbare Datei nicht ersetzt und nicht beiseitegelegt: ") +
                       filePath(fileName));
            return false;
        }
        Log::write(QStringLiteral("Datei mit dem jetzigen Schlüssel nicht lesbar, aufbewahrt als ") + *aside);
    }
    s.settled.insert(fileName);
    return true;
}

} // namespace

namespace SecureStore {

bool mayCreateKey(int lookupStatus) {
    return lookupStatus == Keychain::success || lookupStatus == Keychain::itemNotFound;
}

QString directory() {
    return AppPaths::dataFolder();
}

bool unavailable() {
    return unavailableFlag.load();
}

Renewal renewKey(const QStringList& fileNames) {
    State& s = state();
    // Outside the installation the keyring is never used, so a new key there would change nothing.
    if (!AppIdentity::runningAsApp()) return {};
    const QByteArray key = Crypto::newKey();
    if (key.size() != Crypto::keyLength) return {};

    QList<QPair<QString, QString>> moved; // original, aside
    const auto putBack = [&moved] {
        for (const auto& [original, aside] : std::as_const(moved))
            if (!QFile::exists(original)) QFile::rename(aside, original);
    };
    for (const QString& fileName : fileNames) {
        const QString path = filePath(fileName);
        if (!QFile::exists(path) && !QFileInfo(path).isSymLink()) continue;
        const std::optional<QString> aside = RegularFile::moveAside(path, QStringLiteral(".unreadable"));
        if (!aside) {
            putBack();
            return {};
        }
        moved.append({path, *aside});
    }

    Keychain& store = keychain();
    store.deleteItems(service(), account());
    const int added =
        store.add(service(), account(), QStringLiteral("Tastlin – Schlüssel für Zwischenablage und Textbausteine"), key);
    if (added != Keychain::success) {
        putBack();
        Log::write(QStringLiteral("Neuer Schluessel nicht angenommen (Status ") + QString::number(added) +
                   QStringLiteral(") — Dateien unveraendert"));
        return {};
    }
    s.cachedKey = key;
    s.lastFailedAttempt.reset();
    unavailableFlag = false;
    Renewal renewal{true, {}};
    for (const auto& [original, aside] : std::as_const(moved)) {
        renewal.setAside.append(aside);
        Log::write(QStringLiteral("Neuer Schluessel: alte Datei aufbewahrt als ") + aside);
    }
    for (const QString& fileName : fileNames) {
        s.settled.insert(fileName);
        s.readWithKey.insert(fileName);
    }
    return renewal;
}

void writeJson(const QJsonValue& value, const QString& fileName) {
    const std::optional<Key> key = encryptionKey();
    if (!key || !key->fromKeychain || unavailable()) return;
    QByteArray json;
    if (value.isArray())
        json = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (value.isObject())
        json = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else
        return;
    const std::optional<QByteArray> sealed = Crypto::seal(json, key->bytes);
    if (!sealed || !clearForWriting(fileName, key->bytes)) return;

    QSaveFile file(filePath(fileName));
    if (!file.open(QIODevice::WriteOnly)) return;
    // QSaveFile copies the permissions of a file it replaces; these files are the user's alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(*sealed) != sealed->size()) {
        file.cancelWriting();
        return;
    }
    if (file.commit()) state().readWithKey.insert(fileName);
}

std::optional<QJsonValue> readJson(const QString& fileName) {
    const std::optional<Key> key = encryptionKey();
    // The throwaway key opens nothing the keyring key sealed, and it never sealed anything itself.
    if (!key || !key->fromKeychain) return std::nullopt;
    state().readWithKey.insert(fileName);
    Opened opened = openFile(fileName, key->bytes);
    if (opened.missing || opened.value) state().settled.insert(fileName);
    return std::move(opened.value);
}

bool wasReadWithKey(const QString& fileName) {
    return state().readWithKey.contains(fileName);
}

std::optional<QJsonValue> storedBeforeFirstWrite(const QString& fileName) {
    if (wasReadWithKey(fileName)) return std::nullopt;
    return readJson(fileName);
}

void setKeychain(std::shared_ptr<Keychain> keychain) {
    state().keychain.set(std::move(keychain));
}

void setClock(std::shared_ptr<Clock> clock) {
    state().clock.set(std::move(clock));
}

void resetForTesting() {
    state() = State{};
    unavailableFlag = false;
}

} // namespace SecureStore
