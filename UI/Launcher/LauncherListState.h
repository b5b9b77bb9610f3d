#pragma once

#include "Core/Search/Facets.h"
#include "Core/Search/QueryMode.h"
#include "Core/Search/SearchHit.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>

// What the launcher's list shows, apart from any widget: every hit of the last report, the rows the
// active chip lets through, the chips on offer with their counts, the selected row and a status text
// held over a search. The controller owns one and renders it into its views. Main thread only, like
// the controller; it holds plain values and can be built and tested without a widget.
class LauncherListState {
public:
    // A list of this many hits or more was cut by the search; chip counts are then lower bounds.
    static constexpr int searchCap = 400;
    // The most chips offered besides "Alle".
    static constexpr int facetLimit = 6;

    struct OfferedFacet {
        Facet facet;
        int count = 0;
        bool operator==(const OfferedFacet&) const = default;
    };

    // One chip of the bar as it shows: its text and tool tip ("Dokumente 12", "Strg+2"), whether it is
    // the active one, and the facet it chooses (none: "Alle").
    struct Chip {
        QString text;
        QString toolTip;
        bool active = false;
        std::optional<Facet> facet;
        bool operator==(const Chip&) const = default;
    };

    // What the status line says depends on besides the list.
    struct StatusFacts {
        int count = 0;
        bool stale = false;
        bool readAccessMissing = false;
        bool indexIncomplete = false;
        QString fieldText;
        QueryMode mode = QueryMode::auto_;
        bool frozen = false;
        QDateTime now; // local time, for the dates the query explains
    };

    // A status text with an instruction after it that is never cut.
    struct HeldStatus {
        QString text;
        QString instruction;
    };

    // The provider ids whose hit id is a file path.
    static const QSet<QString>& pathProviders();

    const QList<SearchHit>& allResults() const { return allResults_; }
    const QList<SearchHit>& results() const { return results_; }
    const QList<OfferedFacet>& offeredFacets() const { return offeredFacets_; }
    const std::optional<Facet>& activeFacet() const { return activeFacet_; }
    const std::optional<QString>& selectedID() const { return selectedID_; }

    // A report of the search for the query shown now. A new query forgets the selection; a frozen list
    // keeps the selected hit (or else the one the engine hints at) when it is still there. The chips are
    // counted anew, an active chip that is no longer offered is dropped, and the rows filtered.
    // Returns the row of the kept selection; without one the first row is selected.
    std::optional<int> takeReport(const QList<SearchHit>& hits, const std::optional<QString>& selectionHint,
                                  const QString& query, bool frozen);
    // A listing in place of the search's rows (the uninstall rows): no chips, the first row selected.
    void replace(const QList<SearchHit>& rows);
    // Nothing listed, no chip, no selection, no held status.
    void clear();

    // The chips.
    // Counts the facets of all hits and offers the useful ones; drops the active facet when it is no
    // longer offered. The rows are left as they are.
    void recountFacets();
    // The hits the active facet lets through.
    QList<SearchHit> filtered(const QList<SearchHit>& hits) const;
    // Makes the facet the active one (none: all hits), filters the rows and selects the first.
    void selectFacet(const std::optional<Facet>& facet);
    // The facet step chips away from the active one, round the offered ones and "Alle"; none when the
    // ring ends on "Alle". Only with facets offered.
    std::optional<Facet> facetAfter(int step) const;
    // The chip's text and tool tip ("Dokumente 12", "Strg+2").
    QPair<QString, QString> chipTexts(const QString& title, int count, int index) const;
    // The bar's chips in order, "Alle" first; none when no facet is offered.
    QList<Chip> chips() const;

    // The selection.
    // The first row whose id is the id.
    std::optional<int> rowOf(const std::optional<QString>& id) const;
    std::optional<int> selectedRow() const { return rowOf(selectedID_); }
    std::optional<SearchHit> selectedHit() const;
    // Selects the row; false (and nothing changes) for a row outside the list.
    bool selectRow(int row);
    // The row delta rows from the selected one (from the first without one), kept inside the list.
    // Only with rows listed.
    int rowAfterMove(int delta) const;

    // The status line.
    static QString statusText(const StatusFacts& facts);
    // Keeps a status text through the reports of the search with the token; token 0 stands for the
    // next search that reports.
    void holdStatus(const HeldStatus& status, std::uint64_t token);
    // For a report of the search with the token: the held text while it is that search's, otherwise
    // none, and the held text is let go.
    std::optional<HeldStatus> heldStatusFor(std::uint64_t token);

private:
    void selectFirst();

    QList<SearchHit> allResults_;
    QList<SearchHit> results_;
    QList<OfferedFacet> offeredFacets_;
    std::optional<Facet> activeFacet_;
    std::optional<QString> selectedID_;
    std::optional<QString> lastSeenQuery_;
    // A message that stays in the status line until the next search reports (the discarded listing).
    std::optional<HeldStatus> heldStatus_;
    std::uint64_t heldStatusToken_ = 0;
};
