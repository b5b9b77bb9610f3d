/*
 * Opens a library with dlopen, resolves its functions with dlsym and keeps the loader's message
 * for the first failure.
 */
#include "Platform/RuntimeLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace {

QString loaderError(const char* fallback) {
    const char* error = dlerror();
    return QString::fromLocal8Bit(error ? error : fallback);
}

} // namespace

RuntimeLibrary::RuntimeLibrary(const QString& file) {
    handle_ = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) error_ = loaderError("unbekannter Fehler");
}

void* RuntimeLibrary::lookUp(const char* name) {
    if (!complete()) return nullptr;
    // Clears any older loader error, so the message read below belongs to this lookup.
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) error_ = loaderError(name);
    return address;
}
