#pragma once

#include <QIcon>
#include <QString>

// Pictures from files the program did not write: icons named by desktop entries and MIME types and found
// in the desktop's icon themes. Each file is read through RegularFile (a regular file only, opened without
// blocking and checked after opening, up to RegularFile::iconCap) and decoded from memory, so nothing else
// ever opens the path: a FIFO or a device named like an icon would block the window for good. An SVG that
// refers to other files is refused for the same reason (the renderer would open them itself).
// Main thread only (icons belong to the GUI thread).
namespace IconFile {

// Decoding stops at pictures larger than this (a small file may claim a huge picture).
inline constexpr int pictureLimitMegabytes = 64;

// The file's picture as an icon; a null icon when it is missing, refused (logged) or no picture.
QIcon icon(const QString& path);

} // namespace IconFile
