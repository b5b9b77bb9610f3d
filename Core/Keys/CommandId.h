#pragma once

#include <QString>
#include <optional>

// The commands as the program knows them, one enumerator per row of the command table and in its order.
// Code that acts on a command switches over this, so a command without a branch is a compile error;
// settings files and callers keep the string ids, which commandIdName and commandIdFromName translate.
enum class CommandId {
    open,
    openWithDefault,
    reveal,
    preview,
    copyPath,
    terminal,
    uninstall,
    tray,
    move,
    copyTo,
    undo,
    clipPin,
    clipNote,
    clipShowImage,
    procQuit,
    procForceQuit,
    screenshot,
    actionMenu,
    settings,
};

// The stored string id of a command.
QString commandIdName(CommandId id);
// Exact string id only; none for an unknown one.
std::optional<CommandId> commandIdFromName(const QString& name);
