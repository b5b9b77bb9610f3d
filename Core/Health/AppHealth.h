#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The process-wide health of the file search: whether the file index looked incomplete at the last
// check (with its summary line), whether the self-test found the user's folders unreadable for the
// index, and the health report file "health.txt" in the program's data folder.
//
// Main thread only: the flags and the line are plain process-wide state without a lock, and live in
// memory only.
namespace AppHealth {

// "noch nicht geprueft" until the first index check completed; with the file index's watch shortage
// (FileIndex::watchShortage) appended once there is one.
QString indexLine();
bool indexIncomplete();
bool fullDiskAccessMissing(); // set by the self-test's probe of the user's folders
void setIndexLine(const QString& line);
void setIndexIncomplete(bool incomplete);
void setFullDiskAccessMissing(bool missing);

// $XDG_DATA_HOME/Tastlin/health.txt; the folder is made on every call (a failure is ignored).
QString reportPath();

// The report's text: six header lines, the given lines, one line feed after the last. The capture line
// tells whether screen capture is allowed ("erlaubt" on X11, which needs no permission).
QString reportText(const QStringList& lines, const QDateTime& now,
                   const QString& capture = QStringLiteral("erlaubt"));
// Writes the report atomically, replacing the file; a failed write is ignored.
void writeReport(const QStringList& lines, const QString& capture = QStringLiteral("erlaubt"));

} // namespace AppHealth
