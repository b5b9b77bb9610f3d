#pragma once

#include <QString>
#include <functional>

// The system log: every line begins "[Tastlin] " and goes to syslog (journald) and standard error.
// A message is always written as text, never used as a format.
namespace Log {

void write(const QString& message);

// Tests capture the lines instead of writing them; an empty function restores normal logging.
void setCapture(std::function<void(const QString& line)> capture);

} // namespace Log
