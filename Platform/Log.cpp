/*
 * Puts a fixed prefix before each message and hands the line either to a capture function or to
 * syslog and standard error.
 */
#include "Platform/Log.h"

#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace {
std::mutex lock;
std::function<void(const QString&)> capture;
} // namespace

namespace Log {

void write(const QString& message) {
    const QString line = QStringLiteral("[Tastlin] ") + message;
    std::lock_guard guard(lock);
    if (capture) {
        // Runs with the mutex held, so a capture function must not call write() or setCapture()
        // itself.
        capture(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    ::syslog(LOG_USER | LOG_NOTICE, "%s", bytes.constData());
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void setCapture(std::function<void(const QString&)> newCapture) {
    std::lock_guard guard(lock);
    capture = std::move(newCapture);
}

} // namespace Log
