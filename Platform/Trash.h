#pragma once

#include <QString>

// The desktop's Trash as file managers share it: the item goes to a "files" folder and a ".trashinfo"
// file beside it in "info" records where it came from and when, so any file manager can put it back.
// - On the file system of the home folder: $XDG_DATA_HOME/Trash (~/.local/share/Trash).
// - On another file system: that file system's own Trash at its top folder, ".Trash/<uid>" when the
//   administrator provided a shared ".Trash" (sticky, no link), else ".Trash-<uid>", made when missing.
//   When neither can be had the item is refused; it is never copied across file systems.
// Nothing is overwritten: the info file is created exclusively and the move refuses an existing name;
// a name already in the Trash gets a number (".2", ".3", …).
//
// Threads: callable from any thread; a move is one rename and never copies.
namespace Trash {

struct Outcome {
    QString trashedPath; // where the item lies now, inside a Trash "files" folder
    QString error;       // German, names the item; empty on success
    bool ok() const { return error.isEmpty(); }
};

Outcome moveToTrash(const QString& path);

// $XDG_DATA_HOME/Trash (not created).
QString homeTrash();

} // namespace Trash
