/*
 * Asks AppPaths for both folders on each call. clear() deletes the folders themselves, and write()
 * makes those of its path again through TestSupport::writeFile().
 */
#include "TestApplications.h"

#include "Platform/Storage/AppPaths.h"
#include "TestSupport.h"

#include <QDir>

namespace TestApplications {

QString userFolder() {
    return AppPaths::dataHome() + QStringLiteral("/applications");
}

QString systemFolder() {
    // front() needs dataDirs() to hold at least one entry.
    return AppPaths::dataDirs().front() + QStringLiteral("/applications");
}

QString write(const QString& path, const QByteArray& body) {
    return TestSupport::writeFile(path, "[Desktop Entry]\nType=Application\n" + body);
}

void clear() {
    QDir(userFolder()).removeRecursively();
    QDir(systemFolder()).removeRecursively();
}

} // namespace TestApplications
