#pragma once

#include <QByteArray>

// Renames without ever replacing what lies at `to` (renameat2 RENAME_NOREPLACE). File systems without
// the flag get a check before a plain rename, which leaves a short window only. 0 or the errno.
// The one primitive that both the program's own files (Storage) and moves and the Trash (Desktop) stand
// on. Callable from any thread.
namespace NoReplaceRename {

int rename(const QByteArray& from, const QByteArray& to);
// The same for an entry named relative to an open folder (an O_PATH descriptor will do).
int rename(int fromFolder, const QByteArray& fromName, const QByteArray& to);

} // namespace NoReplaceRename
