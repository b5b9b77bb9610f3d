#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Moving and copying files and folders without ever replacing what lies at the target. A target that
// exists in any form, a dangling symbolic link included, makes the operation fail with EEXIST.
// - move: an atomic rename that refuses an existing target (renameat2 RENAME_NOREPLACE). Across file
//   systems the item is copied and the source removed only after the whole copy exists; a copy that
//   fails half-way is removed again and the source stays untouched. Should removing the source fail after
//   a complete copy, the error is returned and both stay: nothing is lost either way.
// - copy: every file, folder and link of the copy is created exclusively (O_EXCL, mkdir, symlink);
//   permissions and modification times are kept; links are copied as links, never followed.
// Functions return 0 on success or the errno value of the first failure.
//
// Threads: callable from any thread; they block for as long as the copy takes. The fault seam is
// process-wide and meant for tests only.
namespace FileTransfer {

int move(const QString& source, const QString& target);
int copy(const QString& source, const QString& target);

// Removes a file, link or whole folder tree; links are removed, never followed. 0 or the first errno.
int removeTree(const QString& path);

// Renames without ever replacing what lies at `to` (renameat2 RENAME_NOREPLACE). File systems without
// the flag get a check before a plain rename, which leaves a short window only. 0 or the errno.
int renameNoReplace(const QByteArray& from, const QByteArray& to);
// The same for an entry named relative to an open folder (an O_PATH descriptor will do).
int renameNoReplace(int fromFolder, const QByteArray& fromName, const QByteArray& to);

// Whether anything lies at the path, without following a link (a dangling link is there).
bool exists(const QString& path);

// Test seam: asked before each item of a copy is created; a non-zero answer fails the copy there with
// that errno. An empty function removes the fault.
void setCopyFault(std::function<int(const QString& target)> fault);

} // namespace FileTransfer
