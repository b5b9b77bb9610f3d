#include "App/Modes/HeadlessSearch.h"

#include "Core/Search/Facets.h"
#include "Core/Text.h"
#include "Platform/Console.h"

#include <QHash>
#include <algorithm>

namespace {

const QString headerStart = QStringLiteral("Suche: \"");
const QString headerMode = QStringLiteral("\" [Modus: ");
const QString facetLineStart = QStringLiteral("   Leiste:  Alle ");
const QString separator = QStringLiteral(" | ");
const QString moreStart = QStringLiteral("     … ");
const QString moreEnd = QStringLiteral(" weitere");
const QString selectedMarker = QStringLiteral("▸");
const QString ellipsis = QStringLiteral("…");
constexpr qsizetype titleColumns = 34;
constexpr int ruleLength = 72;
constexpr int facetLimit = 6;

// A title as it fits its column: escaped, and a longer one cut to the column with "…" at its end, so
// that a name of any length leaves the score and subtitle where the other rows have them. It is cut
// before it is escaped, so that no escape is torn apart.
QString columnTitle(const QString& title) {
    const QString shown = Console::escaped(title);
    if (Text::characterCount(shown) <= titleColumns) return shown;
    for (qsizetype kept = std::min(Text::characterCount(title), titleColumns) - 1; kept > 0; --kept) {
        const QString cut = Console::escaped(Text::characterPrefix(title, kept)) + ellipsis;
        if (Text::characterCount(cut) <= titleColumns) return cut;
    }
    return ellipsis;
}

// One result row; the title is padded to 34 characters as a reader counts them.
QString row(int number, const SearchHit& hit, bool selected) {
    QString title = columnTitle(hit.title);
    const qsizetype width = Text::characterCount(title);
    if (width < titleColumns) title += QString(titleColumns - width, QLatin1Char(' '));
    return QStringLiteral("  ") + (selected ? selectedMarker : QStringLiteral(" ")) +
           QString::asprintf(" %2d. ", number) + title + QString::asprintf(" %6.0f  ", hit.score) +
           Console::escaped(hit.subtitle);
}

} // namespace

std::shared_ptr<HeadlessSearch> HeadlessSearch::make(HeadlessSetup setup) {
    return std::shared_ptr<HeadlessSearch>(new HeadlessSearch(std::move(setup)));
}

HeadlessSearch::HeadlessSearch(HeadlessSetup setup)
    : setup_(std::move(setup)), clock_(setup_.clockOrSystem()), engine_(setup_.makeEngine()),
      started_(clock_->monotonic()) {
    setup_.askOnce();
}

int HeadlessSearch::run(const QString& text, QueryMode mode) {
    engine_->setDelegate(weak_from_this());
    setup_.out(headerStart + Console::escaped(text) + headerMode + QueryModes::label(mode) +
               QStringLiteral("]\n") + QString(ruleLength, QLatin1Char('-')));
    engine_->search(text, mode);
    setup_.waitFor(waitSeconds, 0.05);
    return 0;
}

void HeadlessSearch::engineDidUpdate(const QList<SearchHit>& results,
                                     const std::optional<QString>& selectionHint, bool isStale) {
    if (isStale || results.isEmpty()) return;
    const auto total = static_cast<int>(results.size());
    // QString::asprintf formats numbers in the C locale whatever the user's locale is.
    setup_.out(QString::asprintf("[%6.1f ms] %d Treffer", (clock_->monotonic() - started_) * 1000.0, total));

    QHash<Facet, int> counts;
    for (const SearchHit& hit : results)
        for (const Facet& facet : hit.facets)
            ++counts[facet];
    const QList<Facets::Offer> offers = Facets::useful(counts, total, facetLimit);
    if (!offers.isEmpty()) {
        QStringList chips;
        for (const Facets::Offer& offer : offers)
            chips << offer.facet.label() + QLatin1Char(' ') + QString::number(offer.count);
        setup_.out(facetLineStart + QString::number(total) + separator + chips.join(separator));
    }

    const int shown = std::min(total, maxRows);
    for (int i = 0; i < shown; ++i) {
        const SearchHit& hit = results.at(i);
        setup_.out(row(i + 1, hit, selectionHint && *selectionHint == hit.id));
    }
    if (total > maxRows) setup_.out(moreStart + QString::number(total - maxRows) + moreEnd);
    setup_.out(QString());
}
