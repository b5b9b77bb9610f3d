/*
 * Filters a snapshot of the snippet list by the lower-cased query and turns what is left into rows
 * in the list's order. When nothing is left, a single notice takes their place, so the sink gets
 * at least one row before finished. The notice is built from the same constants that isNotice()
 * compares with, so both sides have to change together.
 */
#include "Providers/SnippetProvider.h"

#include "Core/Clipboard/Snippets.h"
#include "Core/Text.h"
#include "Platform/Dispatch.h"

namespace {

const QString emptyID = QStringLiteral("snip:empty");
const QString emptyHint =
    QStringLiteral("Anlegen und bearbeiten in den Einstellungen, Reiter „Textbausteine“.");
const QString noneYet = QStringLiteral("Noch keine Textbausteine");
const QString noMatchStart = QStringLiteral("Kein Baustein passt zu „");
QString noMatch(const QString& query) {
    return noMatchStart + query + QStringLiteral("“");
}
const QString titleDash = QStringLiteral("  —  ");
const QString lineBreakMark = QStringLiteral(" ⏎ ");
const QString asksFor = QStringLiteral(" · fragt nach: ");

constexpr double noticeScore = 9000;
constexpr double firstScore = 8000;
constexpr qsizetype subtitleLength = 90;

// Line breaks become visible marks so that the text fits on one line. The questions are read from
// the whole content and added after the cut: one that stands beyond the 90 characters is still
// listed, and the result may be longer than 90.
QString subtitle(const Snippet& snippet) {
    QString text = snippet.content;
    text.replace(QLatin1Char('\n'), lineBreakMark);
    text = Text::cut(text.trimmed(), subtitleLength);
    const QStringList questions = Snippets::prompts(snippet.content);
    if (!questions.isEmpty()) text += asksFor + questions.join(QStringLiteral(", "));
    return text;
}

} // namespace

bool SnippetProvider::isNotice(const SearchHit& hit) {
    // The title of the second kind of notice ends in the query, so only its fixed start can be
    // compared.
    return hit.id == emptyID && hit.providerID == ProviderID::snippets && hit.subtitle == emptyHint &&
           (hit.title == noneYet || hit.title.startsWith(noMatchStart));
}

QString SnippetProvider::id() const {
    return ProviderID::snippets;
}

QString SnippetProvider::title() const {
    return QStringLiteral("Textbausteine");
}

bool SnippetProvider::canHandle(const QString&, QueryMode mode) const {
    return mode == QueryMode::snippets;
}

void SnippetProvider::search(const QString& text, QueryMode, std::uint64_t token,
                             std::shared_ptr<ResultSink> sink) {
    std::shared_ptr<const QList<Snippet>> snippets;
    // Capturing by reference works because the call returns only after the lambda has run. The
    // shared pointer then keeps the list alive for the rest of the search.
    Dispatch::mainSync([&] { snippets = Snippets::snapshot(); });
    const QString query = text.toLower();

    QList<SearchHit> rows;
    for (const Snippet& snippet : *snippets) {
        // An empty query keeps every snippet; otherwise a hit in one of the three fields is
        // enough.
        if (!query.isEmpty() && !snippet.abbreviation.toLower().contains(query) &&
            !snippet.title.toLower().contains(query) && !snippet.content.toLower().contains(query))
            continue;
        SearchHit hit;
        hit.id = QStringLiteral("snip:") + snippet.id();
        hit.title =
            snippet.abbreviation.isEmpty() ? snippet.title : snippet.abbreviation + titleDash + snippet.title;
        hit.subtitle = subtitle(snippet);
        // Counts the rows kept so far, not the position in the list: the first match gets 8000 and
        // the next 7999, however many snippets were skipped between them.
        hit.score = firstScore - double(rows.size());
        hit.providerID = ProviderID::snippets;
        hit.activate = [] {};
        rows << hit;
    }
    if (rows.isEmpty()) {
        SearchHit notice;
        notice.id = emptyID;
        // An empty query filters nothing out, so the second text appears only with a query to
        // quote.
        notice.title = snippets->isEmpty() ? noneYet : noMatch(query);
        notice.subtitle = emptyHint;
        notice.score = noticeScore;
        notice.providerID = ProviderID::snippets;
        notice.activate = [] {};
        rows << notice;
    }
    sink->deliver(rows, token, ProviderID::snippets);
    sink->finished(token, ProviderID::snippets);
}
