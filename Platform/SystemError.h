#pragma once

#include <QString>

// The file system's error numbers in words a German user reads in a status line or an alert.
// Pure; callable from any thread.
namespace SystemError {

// A sentence for the errno value; numbers without a German text fall back to the C library's text.
QString describe(int code);

} // namespace SystemError
