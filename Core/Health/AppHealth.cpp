/*
 * Holds the latest index and folder-access findings in one shared state and formats them, with the
 * identity of the running process, into a text report. Other code sets the flags and the line; the
 * report reads the access flag at the moment it is built, so set it before writing.
 */
#include "Core/Health/AppHealth.h"

#include "Platform/Storage/AppIdentity.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/FileIndex/FileIndex.h"

#include <QFile>
#include <QSaveFile>

#include <unistd.h>

namespace AppHealth {
namespace {

struct State {
    QString indexLine = QStringLiteral("noch nicht geprueft");
    bool indexIncomplete = false;
    bool fullDiskAccessMissing = false;
};

State& state() {
    static State shared;
    return shared;
}

} // namespace

QString indexLine() {
    // Watches running out is said beside the last check's figures, from the moment the index met it.
    const QString shortage = FileIndex::watchShortage();
    // The shortage is joined on at reading and never stored, so it follows the index's current
    // state. Passing this result back to setIndexLine would make it appear twice.
    return shortage.isEmpty() ? state().indexLine : state().indexLine + QStringLiteral(" — ") + shortage;
}
bool indexIncomplete() {
    return state().indexIncomplete;
}
bool fullDiskAccessMissing() {
    return state().fullDiskAccessMissing;
}
void setIndexLine(const QString& line) {
    state().indexLine = line;
}
void setIndexIncomplete(bool incomplete) {
    state().indexIncomplete = incomplete;
}
void setFullDiskAccessMissing(bool missing) {
    state().fullDiskAccessMissing = missing;
}

QString reportPath() {
    return AppPaths::dataFile(QStringLiteral("health.txt"));
}

QString reportText(const QStringList& lines, const QDateTime& now, const QString& capture) {
    // A run outside the installation is no run of the program proper and has no identifier of its own.
    const QString bundle = AppIdentity::runningAsApp() ? AppIdentity::identifier() : QStringLiteral("?");
    QStringList all{
        QStringLiteral("Tastlin Selbstauskunft ") + now.toUTC().toString(Qt::ISODate),
        QStringLiteral("Bundle:     ") + bundle,
        QStringLiteral("Pfad:       ") + AppIdentity::executablePath(),
        QStringLiteral("PID:        ") + QString::number(::getpid()),
        QStringLiteral("Vollzugriff: ") +
            (fullDiskAccessMissing() ? QStringLiteral("FEHLT") : QStringLiteral("vorhanden")),
        QStringLiteral("Bildschirmaufnahme: ") + capture,
    };
    all += lines;
    return all.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void writeReport(const QStringList& lines, const QString& capture) {
    QSaveFile file(reportPath());
    if (!file.open(QIODevice::WriteOnly)) return;
    // Narrowed to the owner before any text is written, so the report's contents are at no time in
    // a file with wider permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(reportText(lines, QDateTime::currentDateTimeUtc(), capture).toUtf8());
    // Until this call the text sits in a temporary file; if a write failed, commit leaves the
    // previous report in place.
    file.commit();
}

} // namespace AppHealth
