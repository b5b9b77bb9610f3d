#include "Platform/UserDefaults.h"

#include "Platform/AppPaths.h"

#include <QSettings>
#include <memory>
#include <mutex>
#include <optional>

namespace {

std::mutex lock;

// One QSettings per file path; tests move HOME between cases, which changes the path.
QSettings& store() {
    static std::unique_ptr<QSettings> settings;
    const QString path = AppPaths::settingsFile();
    if (!settings || settings->fileName() != path) settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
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

void setBool(const QString& key, bool newValue) { setValue(key, newValue); }

void remove(const QString& key) {
    std::lock_guard guard(lock);
    store().remove(key);
    store().sync();
}

} // namespace UserDefaults
