/*
 * Builds the folder tree under the root first, then returns a copy of the current environment
 * redirected into it; the calling process keeps its own variables.
 */
#include "support/SeededHome.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

QProcessEnvironment seededHome(const QString& root, int files) {
    const QString home = root + "/home";
    QDir().mkpath(home);
    for (int i = 0; i < files; ++i)
        TestSupport::writeFile(home + QStringLiteral("/Documents/bericht-%1.txt").arg(i), "Text\n");
    QDir().mkpath(root + "/usr/share");
    // link() makes no parent folders and does not overwrite, so usr/share must exist and a second
    // call with the same root keeps the first link.
    QFile::link("/usr/share/mime", root + "/usr/share/mime");
    QDir().mkpath(root + "/run");
    // The XDG rules want the runtime folder open to its owner alone, mode 0700.
    QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_STATE_HOME", home + "/.local/state");
    env.insert("XDG_DATA_DIRS", root + "/usr/share");
    env.insert("XDG_CONFIG_DIRS", root + "/etc/xdg");
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.remove("TASTLIN_INDEX_ROOTS");
    env.remove("QT_QPA_PLATFORM");
    return env;
}
