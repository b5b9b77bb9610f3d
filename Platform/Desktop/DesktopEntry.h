#pragma once

#include <QString>

// One installed application as its freedesktop desktop entry describes it.
struct DesktopEntry {
    // The desktop id: the path below the applications folder with "/" turned into "-",
    // ".desktop" included (org.gnome.TextEditor.desktop). It plays the part of a bundle identifier.
    QString id;
    // The entry's file: the application's identity, as a bundle path would be.
    QString path;
    // Name, localised for the user's language.
    QString name;
    // Exec with the value escapes resolved; the quoting and field codes are still in it.
    QString exec;
    QString icon;
    QString startupWMClass;
    // The working folder to start in (Path); empty for the launcher's own.
    QString workingFolder;
    bool terminal = false;
};
