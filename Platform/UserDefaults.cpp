#include "Platform/UserDefaults.h"

#include "Platform/AppPaths.h"
#include "Platform/Log.h"
#include "Platform/RegularFile.h"

#include <QSettings>
#include <memory>
#include <mutex>
#include <optional>

namespace {

std::mutex lock;

// QSettings reads whatever stands at the path: a FIFO would block it for good and a link to /dev/zero
// never end. Such a thing, or a file far larger than any settings, is renamed aside (with a log line) and
// the settings start afresh.
void setAsideIfNoSettingsFile(const QString& path) {
    const RegularFile::Contents contents = RegularFile::read(path, RegularFile::storeCap);
    if (contents.status != RegularFile::Contents::Status::notRegular &&
        contents.status != RegularFile::Contents::Status::tooLarge)
        return;
    Log::write(contents.problem);
    if (const std::optional<QString> aside = RegularFile::moveAside(path, QStringLiteral(".unreadable")))
        Log::write(QStringLiteral("Einstellungen beiseitegelegt als ") + *aside);
}

// One QSettings per file path; tests move HOME between cases, which changes the path.
QSettings& store() {
    static std::unique_ptr<QSettings> settings;
    const QString path = AppPaths::settingsFile();
    if (!settings || settings->fileName() != path) {
        setAsideIfNoSettingsFile(path);
        settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return *settings;
}

} // namespace

namespace UserDefaults {

bool contains(const QString& key) {
    std::lock_guard guard(lock);
    return store().contains(key);
}

QVariant value(const QString& key) {
    std::lock_guard guard(lock);
    return store().value(key);
}

bool boolForKey(const QString& key) {
    const QVariant stored = value(key);
    switch (stored.typeId()) {
    case QMetaType::Bool:
        return stored.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return stored.toDouble() != 0.0;
    case QMetaType::QString: {
        const QString text = stored.toString();
        // The INI format stores every value as text.
        return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("YES");
    }
    default:
        return false;
    }
}

std::optional<QString> stringForKey(const QString& key) {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    return stored.toString();
}

void setValue(const QString& key, const QVariant& newValue) {
    std::lock_guard guard(lock);
    store().setValue(key, newValue);
    store().sync();
}

void setBool(const QString& key, bool newValue) {
    setValue(key, newValue);
}

void remove(const QString& key) {
    std::lock_guard guard(lock);
    store().remove(key);
    store().sync();
}

} // namespace UserDefaults
