/*
 * Draws a result row directly with the painter, without a widget per row. paint() fetches the hit
 * from the model by row number, lets configure() decide the texts, and lays out icon, title and
 * subtitle from the cell's edges. The index is used on model_ itself, so the view must show that
 * model without a proxy in between. Model and icons are borrowed and must outlive the delegate.
 */
#include "UI/Launcher/ResultCell.h"

#include "Core/Text.h"
#include "UI/Launcher/HitIcons.h"
#include "UI/Launcher/LauncherPanel.h"
#include "UI/Launcher/PanelPlacement.h"
#include "UI/Launcher/ResultListModel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
const QString trayMarker = QStringLiteral("◆ ");
}

// Depends on nothing but its arguments, so the look can be compared without painting.
ResultCell::Look ResultCell::configure(const SearchHit& hit, bool inTray) {
    Look look;
    // Far more than a row can show; measuring a title of thousands of characters on every paint would not
    // show more of it. The hit keeps its whole title.
    const QString title = hit.title.size() > titleCharacters ? Text::cut(hit.title, titleCharacters) : hit.title;
    // The marker is added after the cut, so it does not count towards titleCharacters.
    look.title = inTray ? trayMarker + title : title;
    look.accentTitle = inTray;
    look.subtitle = hit.subtitle;
    return look;
}

ResultCell::ResultCell(ResultListModel* model, HitIcons* icons, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), icons_(icons) {
    titleFont_.setPixelSize(titlePixelSize);
    subtitleFont_.setPixelSize(subtitlePixelSize);
}

QSize ResultCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), PanelPlacement::rowHeight};
}

void ResultCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const SearchHit* hit = model_->hit(index.row());
    // A row the model no longer has is left unpainted.
    if (!hit) return;
    const QRect cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;

    // The painter is shared with the other rows; restore() at the end undoes the font, pen and
    // render hint set here.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected || hovered) {
        QPainterPath path;
        path.addRoundedRect(QRectF(cell).adjusted(8, 2, -8, -2), 8, 8);
        QColor fill = LauncherPanel::accentColor();
        // Selection wins over hovering, which only lays a faint white over the row.
        if (!selected) fill = QColor(255, 255, 255, 14);
        painter->fillPath(path, fill);
    }

    const QRect iconRect(cell.left() + iconLeading, cell.top() + (cell.height() - iconSize) / 2, iconSize, iconSize);
    const QIcon picture = icons_->icon(*hit);
    // A missing icon leaves its space empty, so the titles stay aligned.
    if (!picture.isNull()) picture.paint(painter, iconRect, Qt::AlignCenter);

    const Look look = configure(*hit, model_->inTray(hit->id));
    const int textLeft = iconRect.right() + 1 + textLeading;
    // In a row 680 wide the text gets 628 pixels less iconSize: 680 - 20 at the right, 20 and 12
    // around the icon. A very narrow row gives 0 instead of a negative width.
    const int textWidth = std::max(0, cell.right() + 1 - textTrailing - textLeft);
    const QFontMetrics titleMetrics(titleFont_);
    const QFontMetrics subtitleMetrics(subtitleFont_);
    const QRect titleRect(textLeft, cell.top() + titleTop, textWidth, titleMetrics.height());
    const QRect subtitleRect(textLeft, titleRect.bottom() + 1 + subtitleGap, textWidth, subtitleMetrics.height());

    painter->setFont(titleFont_);
    QColor titleColor = LauncherPanel::labelColor();
    // On a selected row the fill already has the accent colour, so a tray title turns white there
    // to stay readable.
    if (look.accentTitle) titleColor = selected ? QColor(Qt::white) : LauncherPanel::accentColor();
    if (selected && !look.accentTitle) titleColor = Qt::white;
    painter->setPen(titleColor);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(look.title, Qt::ElideRight, textWidth));

    painter->setFont(subtitleFont_);
    painter->setPen(selected ? QColor(255, 255, 255, 200) : LauncherPanel::secondaryLabelColor());
    painter->drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      subtitleMetrics.elidedText(look.subtitle, Qt::ElideLeft, textWidth));
    painter->restore();
}
