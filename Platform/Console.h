#pragma once

#include <QString>
#include <functional>

// Standard output of the command line: each call prints one value as UTF-8 followed by a line feed.
namespace Console {

void print(const QString& value);

// Tests collect the printed values; an empty function restores standard output.
void setCapture(std::function<void(const QString& value)> capture);

} // namespace Console
