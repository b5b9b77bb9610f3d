#pragma once

#include <QString>
#include <cstdint>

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

// The file a path led to when it was looked at (lstat: a link is itself).
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
// Moves the item only when its absolute, clean path still leads to that same file and no folder on the
// way has become a symbolic link; the folder is held open from the check to the move. Otherwise nothing
// moves and the outcome says why.
Outcome moveToTrash(const QString& path, const Identity& expected);

// $XDG_DATA_HOME/Trash (not created).
QString homeTrash();

} // namespace Trash
