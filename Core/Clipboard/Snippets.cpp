/*
 * Holds the process's snippet list and turns a snippet's text into finished text. The list sits
 * behind one shared pointer, filled on first use from the sealed file or the defaults; a new list
 * swaps the pointer, so snapshots handed out earlier stay as they were. The text work is two
 * separate scans: prompts collects the questions to ask, and expand takes the answers keyed by the
 * question's exact wording. Both therefore have to cut a question out of the text in the same way.
 */
#include "Core/Clipboard/Snippets.h"

#include "Core/Clipboard/SecureStore.h"

#include <QLocale>
#include <QSet>

namespace Snippets {

namespace {

const QString questionOpen = QStringLiteral("{{eingabe:");
const QString questionClose = QStringLiteral("}");
const QString placeholderClose = QStringLiteral("}}");
const QString datePlaceholder = QStringLiteral("{{datum}}");
const QString timePlaceholder = QStringLiteral("{{zeit}}");
const QString clipboardPlaceholder = QStringLiteral("{{zwischenablage}}");

// Main thread only, like the list itself.
std::shared_ptr<const QList<Snippet>>& cache() {
    // Null means not loaded yet, which is different from a loaded list that is empty.
    static std::shared_ptr<const QList<Snippet>> list;
    return list;
}

// The stored snippets first; of the given ones only those whose id the stored list lacks.
QList<Snippet> merged(const QList<Snippet>& current, const QList<Snippet>& stored) {
    QSet<QString> ids;
    for (const Snippet& snippet : stored)
        ids.insert(snippet.id());
    // On a shared id the stored snippet wins: stored mfg, datum and current mfg, neu give mfg,
    // datum, neu, with the stored text for mfg.
    QList<Snippet> result = stored;
    for (const Snippet& snippet : current)
        if (!ids.contains(snippet.id())) result << snippet;
    return result;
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
    // A file that is absent or does not decode leads to the defaults; a stored empty list is a
    // value and stays empty, so deleted built-in snippets do not come back.
    if (!cache())
        cache() =
            std::make_shared<const QList<Snippet>>(SecureStore::read<Snippet>(fileName).value_or(defaults()));
    return cache();
}

QList<Snippet> all() {
    return *snapshot();
}

void setAll(QList<Snippet> snippets) {
    cache() = std::make_shared<const QList<Snippet>>(std::move(snippets));
}

QList<Snippet> save(const QList<Snippet>& snippets) {
    // The result can hold more than was passed in, so it is what goes into the cache. With the
    // argument cached instead, merged-in snippets would be missing from the list, and a later save
    // based on it would drop them from the file.
    QList<Snippet> written = SecureStore::writeMerging<Snippet>(snippets, fileName, &merged);
    setAll(written);
    return written;
}

void resetForTesting() {
    cache().reset();
}

QStringList prompts(const QString& text) {
    QStringList result;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(questionOpen, from);
        if (open < 0) break;
        const qsizetype start = open + questionOpen.size();
        const qsizetype close = text.indexOf(questionClose, start);
        if (close < 0) break;
        const QString question = text.mid(start, close - start);
        // A question used twice is asked once; expand looks answers up by wording, so the one
        // answer fills both places.
        if (!result.contains(question)) result << question;
        from = close + questionClose.size();
    }
    return result;
}

QString expand(const QString& text, const QHash<QString, QString>& answers,
               const std::optional<QString>& clipboard, const QDateTime& now) {
    // The locale is fixed, so the result does not depend on the system's language settings.
    static const QLocale german(QLocale::German, QLocale::Germany);
    // One pass over the snippet's own text: what goes in (answers, the clipboard) is inserted as it is
    // and never read for placeholders again, so it cannot grow the text or fill in questions itself.
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // Everything before i is already in the result; each branch below moves i forward by at
        // least one character, so the loop ends.
        const qsizetype open = text.indexOf(QLatin1String("{{"), i);
        if (open < 0) break;
        result += QStringView(text).mid(i, open - i);
        const QStringView rest = QStringView(text).mid(open);
        if (rest.startsWith(datePlaceholder)) {
            result += german.toString(now, QStringLiteral("dd.MM.yyyy"));
            i = open + datePlaceholder.size();
        } else if (rest.startsWith(timePlaceholder)) {
            result += german.toString(now, QStringLiteral("HH:mm"));
            i = open + timePlaceholder.size();
        } else if (rest.startsWith(clipboardPlaceholder)) {
            // Without clipboard text the placeholder simply disappears.
            result += clipboard.value_or(QString());
            i = open + clipboardPlaceholder.size();
        } else if (rest.startsWith(questionOpen)) {
            // The question runs to the first "}", as prompts() reads it; unanswered it leaves nothing.
            const qsizetype start = open + questionOpen.size();
            const qsizetype close = text.indexOf(questionClose, start);
            // In "{{eingabe:Name}}" the question starts at 10 and the first brace is at 14, so
            // "Name" is looked up and scanning resumes at 16.
            if (close >= 0 && QStringView(text).mid(close).startsWith(placeholderClose)) {
                result += answers.value(text.mid(start, close - start));
                i = close + placeholderClose.size();
            } else {
                // Without the double brace at the end this is ordinary text: one brace is copied
                // and the rest is scanned again, so nothing of it is lost.
                result += QLatin1Char('{');
                i = open + 1;
            }
        } else {
            // An unknown placeholder stays; its second brace may still open a known one.
            result += QLatin1Char('{');
            // For "{{{datum}}" the first brace is copied and the scan from 1 finds the date
            // placeholder.
            i = open + 1;
        }
    }
    // The tail after the last opening braces, or the whole text when it has none.
    result += QStringView(text).mid(i);
    return result;
}

} // namespace Snippets
