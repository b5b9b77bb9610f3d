#pragma once

#include <QString>
#include <QStringList>

// The program's folders. Every lookup reads the environment anew, so tests that point HOME and the XDG
// variables at a temporary tree never touch the real home.
namespace AppPaths {

QString home();
// $XDG_DATA_HOME (~/.local/share), not created.
QString dataHome();
// $XDG_CONFIG_HOME (~/.config), $XDG_CACHE_HOME (~/.cache), $XDG_STATE_HOME (~/.local/state); not created.
QString configHome();
QString cacheHome();
QString stateHome();
// The folders of $XDG_DATA_DIRS in order of precedence (/usr/local/share, /usr/share when unset).
QStringList dataDirs();
// $XDG_DATA_HOME/Tastlin, created with mode 0700 when missing. Private files in it are written 0600.
QString dataFolder();
QString dataFile(const QString& name);
// $XDG_CONFIG_HOME/Tastlin/Tastlin.conf
QString settingsFile();
// $XDG_CACHE_HOME/Tastlin, created 0700 when missing.
QString cacheFolder();
// A private per-user folder for temporary files, 0700: $XDG_RUNTIME_DIR/Tastlin, else the user's own
// "Tastlin-<uid>" in the temporary folder ($TMPDIR, or /tmp when that names no folder), shared by all of
// the user's runs; only when that name is taken by someone else a mkdtemp folder for this process.
QString tempFolder();
// The user's "Tastlin-<uid>" below `base`, made 0700 when missing; empty when it cannot be made or what
// stands there is not this user's own folder (a symbolic link, a file, someone else's folder).
QString userTempFolder(const QString& base);

// The user folders (xdg-user-dirs, often localised such as ~/Dokumente). Empty when unknown.
QString documentsFolder();
QString desktopFolder();
QString downloadsFolder();
QString picturesFolder();
// Every folder $XDG_CONFIG_HOME/user-dirs.dirs names (desktop, downloads, templates, public, documents,
// music, pictures, videos), cleaned, in file order; the home folder itself (xdg-user-dirs' "none") and
// values that are neither absolute nor "$HOME/…" are left out.
QStringList userDirectories();

// Inside home means equal to the home folder or beginning with it followed by "/".
bool isInside(const QString& path, const QString& folder);
// Replaces a leading home folder (followed by "/" or the end) with "~".
QString abbreviatingHome(const QString& path, const QString& home);

// Creates the folder (and its parents) and sets it to 0700. False when it could not be made.
bool ensurePrivateFolder(const QString& path);

} // namespace AppPaths
