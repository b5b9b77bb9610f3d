#pragma once

#include "Core/Files/CompletedOperation.h"
#include "Core/Files/FileOperation.h"
#include "Platform/Desktop/Workspace.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Moving and copying result files into a folder the user names, one level of undo, and a terminal in a
// result's folder. Nothing is ever overwritten: an item whose name is taken at the target (a dangling
// link included) ends the call with `exists`.
//
// Main thread only: the undo record is process-wide state without a lock, and the calls block while
// they move or copy (a copy across file systems takes as long as the data needs).
namespace FileOperations {

struct OperationError {
    enum class Kind { notADirectory, exists, failed };
    Kind kind = Kind::failed;
    QString subject; // the target folder's path, or the name of the item concerned
    QString reason;  // for `failed`: what the file system said, in German

    static OperationError notADirectory(const QString& folder);
    static OperationError exists(const QString& name);
    static OperationError failed(const QString& name, const QString& reason);

    // The German message the launcher shows.
    QString description() const;
    bool operator==(const OperationError&) const = default;
};

struct Outcome {
    int count = 0;                       // items moved or copied (also those before an error)
    std::optional<OperationError> error; // the first problem; it ended the call
    bool ok() const { return !error; }
};

// Moves or copies every source (in order) into the folder. The first conflict or failure ends the call:
// items before it stay where they went, later ones are not touched, and the undo record keeps its
// previous value. A folder into itself or one of its sub-folders is refused before anything moves.
Outcome perform(FileOperation operation, const QStringList& sources, const QString& folder);

// Undoes the recorded operation as far as possible and forgets it: copies go to the Trash, moved items
// go back unless their former place is taken. The German summary, or nothing when nothing was undone.
std::optional<QString> undoLast();

// The undo record, readable and replaceable so that the self-test can keep the user's record intact.
std::optional<CompletedOperation> lastOperation();
void setLastOperation(std::optional<CompletedOperation> record);

// Opens a terminal in the path's folder (the path itself when it is a folder). Reports nothing.
void openInTerminal(const QString& path, const std::shared_ptr<Workspace>& workspace = Workspace::system());

} // namespace FileOperations
