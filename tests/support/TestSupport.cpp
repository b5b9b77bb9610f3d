/*
 * Helpers for tests that wait on the event loop, prepare files or change the environment.
 * writeScript() builds on writeFile(), which makes missing folders and truncates an existing file.
 */
#include "TestSupport.h"

#include "Platform/Dispatch.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>

namespace TestSupport {

bool waitUntil(const std::function<bool()>& condition, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Tests once more after the deadline, in case the condition came true since the loop
        // looked at it.
        if (timer.elapsed() > static_cast<qint64>(seconds * 1000)) return condition();
        Dispatch::pump(0.01, 0.01);
    }
    return true;
}

QString writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(contents);
    return path;
}

void setModificationTime(const QString& path, double secondsSince1970) {
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(secondsSince1970);
    // The fraction becomes nanoseconds: 12.25 gives tv_sec 12 and 0.25 * 1e9 = 250000000.
    times[0].tv_nsec = static_cast<long>((secondsSince1970 - static_cast<double>(times[0].tv_sec)) * 1e9);
    // The access time gets the same value. With AT_SYMLINK_NOFOLLOW a symbolic link is stamped
    // itself, not its target.
    times[1] = times[0];
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

QByteArray pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace TestSupport

namespace TestSupport {

// Keeps the pointer and not a copy, so the name must outlive the object, as a string literal does.
// had_ decides whether the destructor restores or unsets.
ScopedEnvironment::ScopedEnvironment(const char* name, const QByteArray& value)
    : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (had_)
        qputenv(name_, old_);
    else
        qunsetenv(name_);
}

QString writeScript(const QString& path, const QByteArray& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace TestSupport
