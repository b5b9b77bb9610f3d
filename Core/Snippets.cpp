/*
 * Keeps a list of text snippets in memory, loads and stores it as JSON through replaceable storage
 * callbacks, and fills in the placeholders of a snippet's text. Reading is lazy: the first
 * snapshot() decodes the stored bytes or falls back to the built-in defaults, and the result stays
 * cached until setAll(), save() or setStorage() replaces or drops it. save() also tracks whether
 * the cached list came from the file, so that stored snippets it has not seen are merged in, not
 * overwritten. Text expansion is separate from this state and works purely on its arguments.
 */
#include "Core/Snippets.h"

#include "Platform/AppPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>

namespace Snippets {

namespace {

const QString fileName = QStringLiteral("snippets.enc");
const QString questionOpen = QStringLiteral("{{eingabe:");
// A single brace ends the question text in prompts(), while expand() replaces up to the full
// double brace.
const QString questionClose = QStringLiteral("}");
const QString placeholderClose = QStringLiteral("}}");
const QString datePlaceholder = QStringLiteral("{{datum}}");
const QString timePlaceholder = QStringLiteral("{{zeit}}");
const QString clipboardPlaceholder = QStringLiteral("{{zwischenablage}}");

QString unreadableFile() {
    return QStringLiteral("Die gespeicherten Textbausteine konnten nicht gelesen werden (Schlüssel fehlt). "
                          "Sie bleiben unverändert; die Änderung gilt nur bis zum Beenden.");
}

// Until the sealed store is wired in at launch, nothing is read or written; the file's presence is still
// known so that it is never replaced.
Storage unsealedStorage() {
    return Storage{
        [] { return std::optional<QByteArray>(); },
        [](const QByteArray&) {},
        [] { return QFile::exists(AppPaths::dataFile(fileName)); },
    };
}

// Main thread only, like the list itself.
struct State {
    Storage storage = unsealedStorage();
    std::shared_ptr<const QList<Snippet>> cache;
    bool fileWasRead = false; // the list came from the file, so writing it back loses nothing
};
State& state() {
    static State s;
    return s;
}

// No read callback, no contents and undecodable contents all end as nullopt, so callers need just
// one check for "nothing usable".
std::optional<QList<Snippet>> readFile() {
    const std::optional<QByteArray> contents = state().storage.read ? state().storage.read() : std::nullopt;
    return contents ? decode(*contents) : std::nullopt;
}

} // namespace

const QList<Snippet>& defaults() {
    static const QList<Snippet> list{
        {QStringLiteral("mfg"), QStringLiteral("Grußformel"),
         QStringLiteral("Mit freundlichen Grüßen\n\n{{eingabe:Dein Name}}")},
        {QStringLiteral("datum"), QStringLiteral("Heutiges Datum"), QStringLiteral("{{datum}}")},
        {QStringLiteral("antwort"), QStringLiteral("Antwort mit Zwischenablage"),
         QStringLiteral("Guten Tag {{eingabe:Name}},\n\nbezugnehmend auf:\n{{zwischenablage}}\n\n"
                        "Mit freundlichen Grüßen\n{{eingabe:Dein Name}}")},
    };
    return list;
}

const QList<std::pair<QString, QString>>& documented() {
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("{{datum}}"), QStringLiteral("heutiges Datum, z. B. 10.08.2026")},
        {QStringLiteral("{{zeit}}"), QStringLiteral("aktuelle Uhrzeit, z. B. 14:22")},
        {QStringLiteral("{{zwischenablage}}"), QStringLiteral("was gerade in der Zwischenablage liegt")},
        {QStringLiteral("{{eingabe:Frage}}"), QStringLiteral("fragt dich beim Einfügen danach")},
    };
    return list;
}

std::shared_ptr<const QList<Snippet>> snapshot() {
    State& s = state();
    if (!s.cache) {
        const std::optional<QList<Snippet>> fromFile = readFile();
        s.fileWasRead = fromFile.has_value();
        // The defaults stand in for nullopt alone. A stored "[]" decodes to an empty list and
        // stays empty.
        s.cache = std::make_shared<const QList<Snippet>>(fromFile.value_or(defaults()));
    }
    return s.cache;
}

QList<Snippet> all() {
    return *snapshot();
}

// Swaps the pointer and leaves the old list untouched, so a snapshot handed out earlier keeps its
// contents. fileWasRead is not changed, which lets a later save() still notice a file that was
// never read.
void setAll(QList<Snippet> snippets) {
    state().cache = std::make_shared<const QList<Snippet>>(std::move(snippets));
}

std::optional<QString> save(QList<Snippet> snippets) {
    State& s = state();
    // Loading first settles fileWasRead. Without it, a save before any read would always take the
    // merge path below.
    if (!s.cache) snapshot();
    if (!s.fileWasRead && s.storage.exists && s.storage.exists()) {
        // Tries again, because contents that were unreadable at the first load may be readable by
        // now.
        const std::optional<QList<Snippet>> onDisk = readFile();
        if (!onDisk) {
            setAll(std::move(snippets));
            return unreadableFile();
        }
        QSet<QString> ids;
        for (const Snippet& snippet : *onDisk)
            ids.insert(snippet.id());
        // Stored entries come first and win on equal ids: with a and b on disk and b and c passed
        // in, the result is a, the stored b, then c.
        QList<Snippet> merged = *onDisk;
        for (const Snippet& snippet : snippets)
            if (!ids.contains(snippet.id())) merged << snippet;
        snippets = std::move(merged);
    }
    setAll(snippets);
    if (s.storage.write) s.storage.write(encode(snippets));
    s.fileWasRead = true;
    return std::nullopt;
}

void setStorage(Storage storage) {
    State& s = state();
    s.storage = std::move(storage);
    // The cached list belongs to the previous storage, so it is dropped together with its flag and
    // the next access reads through the new callbacks. Changes held only in memory are lost here.
    s.cache.reset();
    s.fileWasRead = false;
}

QStringList prompts(const QString& text) {
    QStringList result;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(questionOpen, from);
        if (open < 0) break;
        const qsizetype start = open + questionOpen.size();
        // For "Hallo {{eingabe:Name}}", open is 6, start is 16 and close is 20, which yields
        // "Name". An unclosed question ends the search.
        const qsizetype close = text.indexOf(questionClose, start);
        if (close < 0) break;
        const QString question = text.mid(start, close - start);
        if (!result.contains(question)) result << question;
        from = close + questionClose.size();
    }
    return result;
}

QString expand(const QString& text, const QHash<QString, QString>& answers,
               const std::optional<QString>& clipboard, const QDateTime& now) {
    static const QLocale german(QLocale::German, QLocale::Germany);
    QString result = text;
    // Date and time go first, so a date or time placeholder inside clipboard text or an answer
    // stays literal.
    result.replace(datePlaceholder, german.toString(now, QStringLiteral("dd.MM.yyyy")));
    result.replace(timePlaceholder, german.toString(now, QStringLiteral("HH:mm")));
    result.replace(clipboardPlaceholder, clipboard.value_or(QString()));
    // Answers go in the order the questions appear, so the result never depends on the hash's order (an
    // answer may itself hold a placeholder that a later question's replacement then reaches).
    for (const QString& question : prompts(result)) {
        const auto answer = answers.constFind(question);
        if (answer != answers.cend()) result.replace(questionOpen + question + placeholderClose, *answer);
    }
    // Collects the questions afresh, since an inserted answer can bring in new ones. What is still
    // unanswered becomes empty text.
    for (const QString& question : prompts(result))
        result.replace(questionOpen + question + placeholderClose, QString());
    return result;
}

QByteArray encode(const QList<Snippet>& snippets) {
    QJsonArray array;
    for (const Snippet& snippet : snippets)
        array.append(snippet.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<Snippet>> decode(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<Snippet> snippets;
    for (const QJsonValue& value : document.array()) {
        const std::optional<Snippet> snippet = Snippet::fromJson(value);
        // One invalid entry rejects the whole list. Skipping it would let the next save() write
        // the file back without it.
        if (!snippet) return std::nullopt;
        snippets << *snippet;
    }
    return snippets;
}

} // namespace Snippets
