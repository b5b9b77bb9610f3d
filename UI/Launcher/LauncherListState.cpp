/*
 * Turns search reports into the rows, chips, selection and status line the launcher shows. A
 * report replaces the full hit list; the facets are counted from it, then the visible rows are
 * filtered out of it. The selection is stored as a hit id and looked up among the visible rows
 * whenever a row number is needed, so it can follow a hit that moves. Choosing a facet filters the
 * stored hits again without a new search. The held status is separate state, tied to one search by
 * its token.
 */
#include "UI/Launcher/LauncherListState.h"

#include "Core/Search/Provider.h"
#include "Core/Search/QueryTerms.h"

#include <QHash>
#include <algorithm>

namespace {

// The list's own texts: the status line and the chips.
namespace Text {
const QString readAccessMissing = QStringLiteral("⚠︎ Lesezugriff fehlt — Treffer sind unvollstaendig");
const QString indexIncomplete = QStringLiteral("⚠︎ Dateiindex unvollstaendig — Treffer fehlen");
const QString emptyField = QStringLiteral("Strg+L zeigt, was hier geht");
const QString searching = QStringLiteral("sucht …");
const QString listFrozen = QStringLiteral(" — Liste steht");
const QString noHits = QStringLiteral("keine Treffer");
const QString separator = QStringLiteral(" · ");
const QString all = QStringLiteral("Alle");
const QString chipShortcut = QStringLiteral("Strg+");
const QString atLeast = QStringLiteral(" — mindestens ");
// The 400 is spelled out in the text, so it has to change together with searchCap.
const QString capped = QStringLiteral("; die Suche ist bei 400 Treffern gedeckelt");
} // namespace Text

} // namespace

const QSet<QString>& LauncherListState::pathProviders() {
    static const QSet<QString> ids{ProviderID::files, ProviderID::apps, ProviderID::recent, ProviderID::uninstall};
    return ids;
}

// MARK: the rows

std::optional<int> LauncherListState::takeReport(const QList<SearchHit>& hits,
                                                 const std::optional<QString>& selectionHint, const QString& query,
                                                 bool frozen) {
    allResults_ = hits;
    std::optional<QString> keepID = selectionHint;
    if (!lastSeenQuery_ || *lastSeenQuery_ != query) {
        lastSeenQuery_ = query;
        // Comes before the selection is weighed against the hint below; otherwise an id picked
        // under the old query would override the hint.
        selectedID_.reset();
    }
    // An unfrozen list starts at its first row. In a frozen one the stored selection beats the
    // hint, and when that selection is gone the hint is not tried: the first row is taken.
    if (!frozen)
        keepID.reset();
    else if (selectedID_)
        keepID = selectedID_;

    // Runs before the filter because it may drop the active facet; the other way round, the rows
    // would stay cut by a chip that is no longer offered.
    recountFacets();
    results_ = filtered(allResults_);

    const std::optional<int> keptRow = rowOf(keepID);
    if (keepID && keptRow)
        selectedID_ = keepID;
    else
        selectFirst();
    return keptRow;
}

// Leaves the held status alone, so a text set before the listing survives it.
void LauncherListState::replace(const QList<SearchHit>& rows) {
    allResults_ = rows;
    activeFacet_.reset();
    offeredFacets_.clear();
    results_ = allResults_;
    selectFirst();
}

void LauncherListState::clear() {
    activeFacet_.reset();
    heldStatus_.reset();
    allResults_.clear();
    offeredFacets_.clear();
    results_.clear();
    selectedID_.reset();
}

// MARK: the chips

void LauncherListState::recountFacets() {
    QHash<Facet, int> counts;
    // Counts over all hits rather than the visible rows, so the other chips keep their numbers
    // while one is active.
    for (const SearchHit& hit : std::as_const(allResults_)) {
        for (const Facet& facet : hit.facets)
            counts[facet] += 1;
    }
    offeredFacets_.clear();
    for (const Facets::Offer& offer : Facets::useful(counts, static_cast<int>(allResults_.size()), facetLimit))
        offeredFacets_.append({offer.facet, offer.count});
    if (activeFacet_) {
        const bool offered = std::any_of(offeredFacets_.begin(), offeredFacets_.end(),
                                         [&](const OfferedFacet& o) { return o.facet == *activeFacet_; });
        if (!offered) activeFacet_.reset();
    }
}

QList<SearchHit> LauncherListState::filtered(const QList<SearchHit>& hits) const {
    if (!activeFacet_) return hits;
    QList<SearchHit> kept;
    for (const SearchHit& hit : hits) {
        if (hit.facets.contains(*activeFacet_)) kept.append(hit);
    }
    return kept;
}

void LauncherListState::selectFacet(const std::optional<Facet>& facet) {
    activeFacet_ = facet;
    results_ = filtered(allResults_);
    selectFirst();
}

std::optional<Facet> LauncherListState::facetAfter(int step) const {
    QList<std::optional<Facet>> ring;
    for (const OfferedFacet& offer : offeredFacets_)
        ring.append(offer.facet);
    ring.append(std::nullopt);
    const auto length = static_cast<int>(ring.size());
    int k = 0;
    for (int i = 0; i < length; ++i) {
        if (ring.at(i) == activeFacet_) {
            k = i;
            break;
        }
    }
    // The remainder keeps the sign of a negative step, hence the added length. With two facets the
    // ring has length 3: step -1 from the first gives -1, then 2, which is "Alle"; step 1 from
    // "Alle" gives 3 % 3 = 0, the first facet.
    return ring.at((((k + step) % length) + length) % length);
}

QPair<QString, QString> LauncherListState::chipTexts(const QString& title, int count, int index) const {
    // Judged by the full list, since a cut search makes each chip's count uncertain. At 400 hits a
    // count of 12 shows as "12+".
    const bool cap = allResults_.size() >= searchCap;
    QString tip = Text::chipShortcut + QString::number(index);
    if (cap) tip += Text::atLeast + QString::number(count) + Text::capped;
    QString text = title + QLatin1Char(' ') + QString::number(count);
    if (cap) text += QLatin1Char('+');
    return {text, tip};
}

QList<LauncherListState::Chip> LauncherListState::chips() const {
    QList<Chip> chips;
    if (offeredFacets_.isEmpty()) return chips;
    const auto add = [&](const QString& title, int count, bool active, const std::optional<Facet>& facet) {
        // The size is read before the append, so "Alle" gets number 1 and the first facet number
        // 2.
        const auto [text, tip] = chipTexts(title, count, static_cast<int>(chips.size()) + 1);
        chips.append({text, tip, active, facet});
    };
    add(Text::all, static_cast<int>(allResults_.size()), !activeFacet_, std::nullopt);
    for (const OfferedFacet& offer : offeredFacets_)
        add(offer.facet.label(), offer.count, activeFacet_ == offer.facet, offer.facet);
    return chips;
}

// MARK: the selection

std::optional<int> LauncherListState::rowOf(const std::optional<QString>& id) const {
    if (!id) return std::nullopt;
    for (qsizetype i = 0; i < results_.size(); ++i) {
        if (results_.at(i).id == *id) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<SearchHit> LauncherListState::selectedHit() const {
    const std::optional<int> row = selectedRow();
    if (!row) return std::nullopt;
    return results_.at(*row);
}

bool LauncherListState::selectRow(int row) {
    if (row < 0 || row >= results_.size()) return false;
    selectedID_ = results_.at(row).id;
    return true;
}

int LauncherListState::rowAfterMove(int delta) const {
    // With 10 rows and row 8 selected, a delta of 5 gives 13, cut to 9, and -20 gives -12, raised
    // to 0. An empty list also yields 0, which selectRow then refuses.
    const int current = selectedRow().value_or(0);
    const int target = std::min(current + delta, static_cast<int>(results_.size()) - 1);
    return std::max(target, 0);
}

void LauncherListState::selectFirst() {
    selectedID_ = results_.isEmpty() ? std::nullopt : std::optional<QString>(results_.first().id);
}

// MARK: the status line

QString LauncherListState::statusText(const StatusFacts& facts) {
    // The warnings come first and replace the whole line, even while the field is empty.
    if (facts.readAccessMissing) return Text::readAccessMissing;
    if (facts.indexIncomplete) return Text::indexIncomplete;
    if (facts.fieldText.isEmpty()) return Text::emptyField;
    QString prefix;
    if (facts.mode != QueryMode::auto_) prefix = QueryModes::label(facts.mode) + Text::separator;
    const QueryTerms terms(facts.fieldText, facts.now);
    // A single plain word needs no explanation; a second word or extension, or one date, day token
    // or path, brings it in.
    if (terms.words.size() + terms.extensions.size() > 1 || !terms.dates.isEmpty() || !terms.dayTokens.isEmpty() ||
        !terms.paths.isEmpty())
        prefix += terms.explanation() + Text::separator;
    QString tail;
    // Checked before the count, so a number from the previous search is not shown as current.
    if (facts.stale)
        tail = Text::searching;
    else if (facts.count > 0)
        tail = QString::number(facts.count) + (facts.frozen ? Text::listFrozen : QString());
    else
        tail = Text::noHits;
    return prefix + tail;
}

void LauncherListState::holdStatus(const HeldStatus& status, std::uint64_t token) {
    heldStatus_ = status;
    heldStatusToken_ = token;
}

std::optional<LauncherListState::HeldStatus> LauncherListState::heldStatusFor(std::uint64_t token) {
    // A text held with token 0 binds to the first search that asks: asked with 7 it is returned
    // and stays for later reports of 7, while a report of 8 discards it.
    if (heldStatus_ && heldStatusToken_ == 0) heldStatusToken_ = token;
    if (heldStatus_ && heldStatusToken_ == token) return heldStatus_;
    heldStatus_.reset();
    return std::nullopt;
}
