#include "Platform/Console.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex lock;
std::function<void(const QString&)> capture;
} // namespace

namespace Console {

void print(const QString& value) {
    std::lock_guard guard(lock);
    if (capture) {
        capture(value);
        return;
    }
    const QByteArray bytes = value.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void setCapture(std::function<void(const QString&)> newCapture) {
    std::lock_guard guard(lock);
    capture = std::move(newCapture);
}

} // namespace Console
