#pragma once

#include <QByteArray>
#include <QString>

// The installed applications a test sees: desktop entries in the application folders of its own XDG
// folders, and the shared list read afresh from them.
namespace TestApplications {

// $XDG_DATA_HOME/applications
QString userFolder();
// The applications folder of the first $XDG_DATA_DIRS entry.
QString systemFolder();
// Writes a desktop entry of type Application at the path; the body holds the rest of its group.
QString write(const QString& path, const QByteArray& body);
// Empties both folders, so that a test starts without applications.
void clear();

} // namespace TestApplications
