#pragma once

#include "Core/Snippet.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The process-wide snippet list, kept sealed in "snippets.enc", with the built-in snippets when there is
// none, and the two pure operations on a snippet's text.
// Threads: the list (all, setAll, snapshot, save, setStorage) belongs to the main thread, which also does
// the first reading of the file; workers take `snapshot()` through a synchronous hop. prompts and expand
// touch no shared state and run anywhere.
namespace Snippets {

// The three built-in snippets: mfg, datum, antwort.
const QList<Snippet>& defaults();
// The placeholders with their German explanations, as the guide lists them.
const QList<std::pair<QString, QString>>& documented();

// The list: the cache, else "snippets.enc", else the defaults (which are never written by reading).
QList<Snippet> all();
// The same list as an immutable value that workers may keep.
std::shared_ptr<const QList<Snippet>> snapshot();
// Replaces the cache (the file is written by `save`).
void setAll(QList<Snippet> snippets);

// Makes the list the cache and writes "snippets.enc". A file that exists but was never read (no key at
// the time) is read again first and the list merged into it (its snippets first, then those of the list
// whose id it lacks); when it still cannot be read, nothing is written and the German reason comes back.
std::optional<QString> save(QList<Snippet> snippets);

// The distinct questions of the text's "{{eingabe:…}}" placeholders, in order of first appearance.
QStringList prompts(const QString& text);
// Fills the placeholders: date and time from `now` (de_DE, "dd.MM.yyyy", "HH:mm"), the clipboard text,
// then the answers in the order of prompts() (never a map's order); unanswered questions leave nothing,
// unknown placeholders stay.
QString expand(const QString& text, const QHash<QString, QString>& answers,
               const std::optional<QString>& clipboard, const QDateTime& now = QDateTime::currentDateTime());

// The file's contents: a JSON array of snippet objects in list order.
QByteArray encode(const QList<Snippet>& snippets);
// None when the JSON is no array or any element lacks a field: the whole file counts as unreadable.
std::optional<QList<Snippet>> decode(const QByteArray& json);

// Where the sealed file lives. `read` gives the opened contents of "snippets.enc", none without file, key
// or readable contents; `write` seals and writes them (failures stay silent, as with every sealed file);
// `exists` tells whether a "snippets.enc" is on disk.
struct Storage {
    std::function<std::optional<QByteArray>()> read;
    std::function<void(const QByteArray&)> write;
    std::function<bool()> exists;
};
// Replaces the storage and forgets the cache, so the next `all()` reads anew (tests; wiring at launch).
void setStorage(Storage storage);

} // namespace Snippets
