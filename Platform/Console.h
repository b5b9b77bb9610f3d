#pragma once

#include <QString>
#include <QStringView>
#include <functional>

// Standard output of the command line: each call prints one value as UTF-8 followed by a line feed.
namespace Console {

void print(const QString& value);

// A text from outside (a file name, an application's name, clipboard text) as it may be printed: control
// characters (C0, DEL, C1) and the backslash are escaped the way GNU ls escapes them ("\n", "\x1b",
// "\\"; C1 as "\u009b"), so one printed line stays one value and nothing reaches the terminal as a
// command. The bidirectional embeddings, overrides and isolates (U+202A…U+202E, U+2066…U+2069) and the
// marks (U+200E, U+200F, U+061C) are escaped the same way ("\u202e"): they would make a printed name
// read differently from what it is, or shift the columns after it. The bytes of a file name that is not valid
// UTF-8 (see FileName) show as "\xff".
QString escaped(QStringView text);

// Tests collect the printed values; an empty function restores standard output.
void setCapture(std::function<void(const QString& value)> capture);

} // namespace Console
