#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Moving and copying files and folders without ever replacing what lies at the target. A target that
// exists in any form, a dangling symbolic link included, makes the operation fail with EEXIST.
// - move: an atomic rename that refuses an existing target (renameat2 RENAME_NOREPLACE). Across file
//   systems the item is copied and the source removed only after the whole copy exists; a copy that
//   fails half-way is removed again and the source stays untouched. Should part of the source refuse to
//   go after a complete copy, what went is put back from the copy and the copy removed, and the error is
//   returned: the move did not happen. Only if that fails too do both stay (`leftAtBoth`): the target
//   complete, the source in part. Nothing is lost either way.
// - copy: every file, folder and link of the copy is created exclusively (O_EXCL, mkdir, symlink);
//   permissions, modification times, extended attributes (`user.*`) and ACLs are kept, holes in sparse
//   files stay holes, names of one file within the copied tree stay hard links to one file; links are
//   copied as links, never followed.
// Functions return 0 on success or the errno value of the first failure.
//
// Threads: callable from any thread; they block for as long as the copy takes. The fault seams are
// process-wide and meant for tests only.
namespace FileTransfer {

int move(const QString& source, const QString& target, bool* leftAtBoth = nullptr);
int copy(const QString& source, const QString& target);

// Removes a file, link or whole folder tree; links are removed, never followed. 0 or the first errno.
int removeTree(const QString& path);

// Whether anything lies at the path, without following a link (a dangling link is there).
bool exists(const QString& path);

// Test seam: asked before each item of a copy is created; a non-zero answer fails the copy there with
// that errno. An empty function removes the fault.
void setCopyFault(std::function<int(const QString& target)> fault);

// Test seam: asked before each file or folder is removed (by `removeTree` and by a move across file
// systems); a non-zero answer fails that removal with that errno. An empty function removes the fault.
void setRemoveFault(std::function<int(const QString& path)> fault);

} // namespace FileTransfer
