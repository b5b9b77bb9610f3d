#pragma once

#include <QString>

// A shared library opened while the program runs instead of linked at start (for large, rarely used
// components), and its functions looked up by name. It is never closed: such libraries keep state of
// their own until the process ends.
class RuntimeLibrary {
public:
    // Opens the library by file or soname; error() tells why when it cannot be opened.
    explicit RuntimeLibrary(const QString& file);

    // Looks the function up into `slot`; after the first one that is missing the others are skipped.
    template <typename Function>
    void find(Function& slot, const char* name) {
        slot = reinterpret_cast<Function>(lookUp(name));
    }

    // Opened and every function looked up so far found.
    bool complete() const { return handle_ && error_.isEmpty(); }
    // The loader's reason for the first failure; empty while complete.
    const QString& error() const { return error_; }

private:
    void* lookUp(const char* name);

    void* handle_ = nullptr;
    QString error_;
};
