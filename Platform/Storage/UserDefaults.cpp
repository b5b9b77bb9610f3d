#include "Platform/Storage/UserDefaults.h"

#include "Platform/Log.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Storage/RegularFile.h"
#include "Platform/Storage/SettingsLines.h"

#include <QLockFile>
#include <QSaveFile>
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

// The file was there but did not parse cleanly (a line that is no setting, a broken section): QSettings
// reads what it can, and its next write would drop the rest without a word.
bool damaged = false;

// Lines QSettings would read wrongly or dangerously (see SettingsLines) must not reach it at all: the file
// is kept beside itself as it was, and then written again without them, under the lock QSettings takes
// for its own writes. False when they are still in the file (the copy could not be made or the file not
// written): then nothing of it is read.
bool dropUnreadableLines(const QString& path) {
    const RegularFile::Contents first = RegularFile::read(path, RegularFile::storeCap);
    if (!first.ok() || SettingsLines::unreadable(first.bytes).isEmpty()) return true;
    QLockFile fileLock(path + QStringLiteral(".lock"));
    if (!fileLock.lock()) return false;
    // Read again under the lock: another process may have written it meanwhile.
    const RegularFile::Contents contents = RegularFile::read(path, RegularFile::storeCap);
    if (!contents.ok()) return contents.status == RegularFile::Contents::Status::missing;
    const QList<SettingsLines::Line> lines = SettingsLines::unreadable(contents.bytes);
    if (lines.isEmpty()) return true;
    Log::write(QStringLiteral("Einstellungen nicht ganz lesbar: ") + path);
    const std::optional<QString> aside =
        RegularFile::copyAside(path, QStringLiteral(".unreadable"), contents.bytes);
    if (!aside) {
        Log::write(QStringLiteral("Nicht lesbare Einstellungen ließen sich nicht aufbewahren: ") + path);
        return false;
    }
    Log::write(QStringLiteral("Nicht lesbare Einstellungen aufbewahrt als ") + *aside);
    QSaveFile file(path);
    const QByteArray kept = SettingsLines::without(contents.bytes, lines);
    return file.open(QIODevice::WriteOnly) && file.write(kept) == kept.size() && file.commit();
}

// One QSettings per file path; tests move HOME between cases, which changes the path.
QSettings& store() {
    static std::unique_ptr<QSettings> settings;
    static QString openedPath;
    const QString path = AppPaths::settingsFile();
    if (!settings || openedPath != path) {
        openedPath = path;
        setAsideIfNoSettingsFile(path);
        if (!dropUnreadableLines(path)) {
            // Settings that start empty and are never written, rather than a read of what is unsafe.
            settings = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
            damaged = false;
            return *settings;
        }
        settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        (void)settings->allKeys(); // QSettings reads the file, and learns its status, at the first look
        damaged = settings->status() == QSettings::FormatError;
        if (damaged) Log::write(QStringLiteral("Einstellungen nicht ganz lesbar: ") + path);
    }
    return *settings;
}

// Before the first write over a damaged file, its bytes are kept beside it.
void keepDamagedFile() {
    QSettings& settings = store();
    if (!damaged) return;
    damaged = false;
    const QString path = settings.fileName();
    const RegularFile::Contents contents = RegularFile::read(path, RegularFile::storeCap);
    if (!contents.ok()) return;
    if (const std::optional<QString> aside = RegularFile::copyAside(path, QStringLiteral(".unreadable"), contents.bytes))
        Log::write(QStringLiteral("Nicht lesbare Einstellungen aufbewahrt als ") + *aside);
    else
        Log::write(QStringLiteral("Nicht lesbare Einstellungen ließen sich nicht aufbewahren: ") + path);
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
    keepDamagedFile();
    store().setValue(key, newValue);
    store().sync();
}

void setBool(const QString& key, bool newValue) {
    setValue(key, newValue);
}

void remove(const QString& key) {
    std::lock_guard guard(lock);
    keepDamagedFile();
    store().remove(key);
    store().sync();
}

} // namespace UserDefaults
