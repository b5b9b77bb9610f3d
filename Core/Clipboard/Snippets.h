#pragma once

#include "Core/Clipboard/Snippet.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

// The process-wide snippet list, kept sealed in "snippets.enc", with the built-in snippets when there is
// none, and the two pure operations on a snippet's text.
// Threads: the list (all, setAll, snapshot, save) belongs to the main thread, which also does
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

// The sealed file of the list.
inline const QString fileName = QStringLiteral("snippets.enc");

// Writes "snippets.enc" and makes the written list the cache; returns it. When the list on screen was
// read without the keyring key, it never replaces the stored one: before the first write the file is read
// again and the list merged into it (its snippets first, then those of the list whose id it lacks), and
// while no key can be had nothing is written at all.
QList<Snippet> save(const QList<Snippet>& snippets);

// The distinct questions of the text's "{{eingabe:…}}" placeholders, in order of first appearance.
QStringList prompts(const QString& text);
// Fills the placeholders: date and time from `now` (de_DE, "dd.MM.yyyy", "HH:mm"), the clipboard text,
// then the answers in the order of prompts() (never a map's order); unanswered questions leave nothing,
// unknown placeholders stay.
QString expand(const QString& text, const QHash<QString, QString>& answers,
               const std::optional<QString>& clipboard, const QDateTime& now = QDateTime::currentDateTime());

// Forgets the cache, as in a fresh process.
void resetForTesting();

} // namespace Snippets
