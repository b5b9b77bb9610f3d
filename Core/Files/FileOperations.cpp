/*
 * Moves or copies items into a folder, remembers the last run that succeeded completely, and can
 * reverse it once. perform checks the folder and all sources before it touches anything, then
 * transfers one item after another and sets the record only at the end. undoLast takes the record
 * out before acting on it, so the same run cannot be undone twice, even when some items could not
 * be put back. Recorded paths are absolute, so a later change of the working directory does not
 * affect undo.
 */
#include "Core/Files/FileOperations.h"

#include "Platform/Desktop/FileTransfer.h"
#include "Platform/Log.h"
#include "Platform/SystemError.h"
#include "Platform/Desktop/Trash.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <utility>

namespace FileOperations {
namespace {

// The texts of this service.
QString quoted(const QString& text) {
    return QStringLiteral("„") + text + QStringLiteral("“");
}
const QString notAFolderText = QStringLiteral(" ist kein Ordner.");
const QString existsText = QStringLiteral(" gibt es dort schon.");
const QString intoItselfText =
    QStringLiteral("Ein Ordner lässt sich nicht in sich selbst oder einen seiner Unterordner legen.");
const QString copiesUndoneText = QStringLiteral(" Kopie(n) in den Papierkorb");
const QString movesUndoneText = QStringLiteral(" zurückverschoben");
const QString copiedOnlyText = QStringLiteral("kopiert, Original nicht ganz entfernt. ");

std::optional<CompletedOperation>& record() {
    static std::optional<CompletedOperation> last;
    return last;
}

// Cleaning also drops a trailing slash; without that, fileName() of "/a/b/" would be empty instead
// of "b". Links are not resolved here.
QString cleaned(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isFolder(const QString& path) {
    struct stat info;
    // stat follows links, so a link to a folder counts as a folder, both as a target and for the
    // terminal.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether moving or copying the source into the folder would put a folder inside itself. A link to a
// folder is moved as a link and may go anywhere.
bool wouldContainItself(const QString& source, const QString& folder) {
    struct stat info;
    // lstat looks at the link itself, which is what lets a link to a folder pass.
    if (::lstat(QFile::encodeName(source).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const QString from = QFileInfo(source).canonicalFilePath();
    const QString into = QFileInfo(folder).canonicalFilePath();
    // A canonical path is empty when the item does not exist; an empty prefix would match every
    // folder.
    if (from.isEmpty() || into.isEmpty()) return false;
    // The added slash keeps "/a/bc" from counting as inside "/a/b". The root already ends in one,
    // and a second would match nothing.
    return into == from || into.startsWith(from == QStringLiteral("/") ? from : from + QLatin1Char('/'));
}

} // namespace

OperationError OperationError::notADirectory(const QString& folder) {
    return {Kind::notADirectory, folder, {}};
}

OperationError OperationError::exists(const QString& name) {
    return {Kind::exists, name, {}};
}

OperationError OperationError::failed(const QString& name, const QString& reason) {
    return {Kind::failed, name, reason};
}

QString OperationError::description() const {
    switch (kind) {
    case Kind::notADirectory:
        return quoted(subject) + notAFolderText;
    case Kind::exists:
        return quoted(subject) + existsText;
    case Kind::failed:
        break;
    }
    return quoted(subject) + QStringLiteral(": ") + reason;
}

Outcome perform(FileOperation operation, const QStringList& sources, const QString& folder) {
    if (folder.isEmpty() || !isFolder(folder)) return {0, OperationError::notADirectory(folder)};
    const QString into = cleaned(folder);

    // A loop of its own, so that an unsuitable folder late in the list is refused before earlier
    // items have moved.
    for (const QString& source : sources) {
        if (wouldContainItself(cleaned(source), into))
            return {0, OperationError::failed(QFileInfo(cleaned(source)).fileName(), intoItselfText)};
    }

    QStringList done, destinations;
    for (const QString& given : sources) {
        const QString source = cleaned(given);
        const QString name = QFileInfo(source).fileName();
        const QString target = into + QLatin1Char('/') + name;
        // This also stops a move into the folder the item is already in, and a second source of
        // the same name: "/a/x" and "/b/x" into "/c" end with count 1 and a conflict on "x".
        if (FileTransfer::exists(target)) return {int(done.size()), OperationError::exists(name)};
        bool leftAtBoth = false;
        const int failed = operation == FileOperation::copy ? FileTransfer::copy(source, target)
                                                            : FileTransfer::move(source, target, &leftAtBoth);
        if (failed) {
            // The target may have appeared between the check and the move; it is still a conflict.
            if (failed == EEXIST) return {int(done.size()), OperationError::exists(name)};
            // A move across file systems whose source would not go entirely and could not be made whole
            // again: the target holds the complete copy, and the message says so.
            const QString reason = SystemError::describe(failed);
            return {int(done.size()),
                    OperationError::failed(name, leftAtBoth ? copiedOnlyText + reason : reason)};
        }
        done.append(source);
        destinations.append(target);
    }
    // Reached only when no item ended the call early, so both lists have equal length and match
    // index by index.
    record() = CompletedOperation{operation, done, destinations, QDateTime::currentDateTimeUtc()};
    return {int(done.size()), std::nullopt};
}

std::optional<QString> undoLast() {
    const std::optional<CompletedOperation> last = std::exchange(record(), std::nullopt);
    if (!last) return std::nullopt;
    int undone = 0;
    // setLastOperation accepts any record, so the shorter list sets the limit and at() stays in
    // range.
    const qsizetype pairs = std::min(last->sources.size(), last->destinations.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        const QString& source = last->sources.at(i);
        const QString& destination = last->destinations.at(i);
        if (last->operation == FileOperation::copy) {
            const Trash::Outcome trashed = Trash::moveToTrash(destination);
            if (trashed.ok())
                ++undone;
            else
                Log::write(QStringLiteral("undo: ") + trashed.error);
            continue;
        }
        // The former place is taken: leave the item where it is rather than overwrite anything.
        if (FileTransfer::exists(source)) continue;
        if (FileTransfer::move(destination, source) == 0) ++undone;
    }
    // Partial success is still reported: of three moved items with one former place taken, the
    // summary counts 2.
    if (undone == 0) return std::nullopt;
    return QString::number(undone) +
           (last->operation == FileOperation::copy ? copiesUndoneText : movesUndoneText);
}

std::optional<CompletedOperation> lastOperation() {
    return record();
}

void setLastOperation(std::optional<CompletedOperation> last) {
    record() = std::move(last);
}

void openInTerminal(const QString& path, const std::shared_ptr<Workspace>& workspace) {
    // Anything that is not a folder, a vanished path included, leads to its parent folder.
    const QString folder = isFolder(path) ? path : QFileInfo(path).path();
    if (workspace) workspace->openTerminal(folder);
}

} // namespace FileOperations
