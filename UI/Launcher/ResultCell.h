#pragma once

#include "Core/Search/SearchHit.h"
#include "UI/Launcher/HitIcons.h"

#include <QFont>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>

class ResultListModel;

// Paints one result row: the icon at the left, the title above the subtitle. Long titles lose their
// end, long subtitles their beginning, so the end of a path stays visible.
class ResultCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The measures of a row.
    static constexpr int iconSize = HitIcons::iconSize;
    static constexpr int iconLeading = 20;
    static constexpr int textLeading = 12;
    static constexpr int textTrailing = 20;
    static constexpr int titleTop = 5;
    static constexpr int subtitleGap = 1;
    static constexpr int titlePixelSize = 14;
    static constexpr int subtitlePixelSize = 11;
    // Longer titles are cut (with "…") before the row measures them.
    static constexpr qsizetype titleCharacters = 200;

    // What a row shows of a hit.
    struct Look {
        QString title;
        bool accentTitle = false; // the tray marker is drawn in the accent colour
        QString subtitle;
        bool operator==(const Look&) const = default;
    };
    static Look configure(const SearchHit& hit, bool inTray);
    // The bundled symbol for hits of a source that bring no icon of their own.
    static QString symbol(const QString& providerID) { return HitIcons::symbolName(providerID); }

    ResultCell(ResultListModel* model, HitIcons* icons, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ResultListModel* model_;
    HitIcons* icons_;
    QFont titleFont_;
    QFont subtitleFont_;
};
