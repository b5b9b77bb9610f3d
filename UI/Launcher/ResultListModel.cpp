/*
 * Holds the hits and tells the view about changes as narrowly as it can, so that selection and
 * scroll position survive a growing list. Reads go through hit(), which checks the range.
 */
#include "UI/Launcher/ResultListModel.h"

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    const SearchHit* row = hit(index.row());
    if (!row || index.parent().isValid()) return {};
    switch (role) {
    case Qt::DisplayRole: return row->title;
    case Qt::ToolTipRole:
    case subtitleRole: return row->subtitle;
    case providerRole: return row->providerID;
    case idRole: return row->id;
    default: return {};
    }
}

// The pointer leads into hits_ and holds only until the next setHits().
const SearchHit* ResultListModel::hit(int row) const {
    if (row < 0 || row >= hits_.size()) return nullptr;
    return &hits_.at(row);
}

void ResultListModel::setHits(const QList<SearchHit>& hits) {
    const qsizetype shown = hits_.size();
    // With a, b shown, the list a, b, c keeps the prefix; b, a or just a resets. An empty model
    // passes at once, so its first hits are inserted.
    bool samePrefix = hits.size() >= shown;
    for (qsizetype i = 0; samePrefix && i < shown; ++i)
        samePrefix = hits.at(i).id == hits_.at(i).id;
    if (!samePrefix) {
        beginResetModel();
        hits_ = hits;
        endResetModel();
        return;
    }
    // The shown rows keep their place; repaint those whose look changed, then append the rest.
    int firstChanged = -1;
    int lastChanged = -1;
    for (qsizetype i = 0; i < shown; ++i) {
        const SearchHit& before = hits_.at(i);
        const SearchHit& after = hits.at(i);
        const bool changed = before.title != after.title || before.subtitle != after.subtitle ||
                             before.providerID != after.providerID || before.icon.has_value() != after.icon.has_value();
        hits_[i] = after;
        if (changed) {
            if (firstChanged < 0) firstChanged = static_cast<int>(i);
            lastChanged = static_cast<int>(i);
        }
    }
    // One range covers all changes: rows 1 and 4 changed repaints 1 to 4.
    if (firstChanged >= 0) Q_EMIT dataChanged(index(firstChanged), index(lastChanged));
    if (hits.size() > shown) {
        // Must precede the growth of hits_, since rowCount() reads it; the last row is inclusive.
        beginInsertRows(QModelIndex(), static_cast<int>(shown), static_cast<int>(hits.size() - 1));
        for (qsizetype i = shown; i < hits.size(); ++i)
            hits_.append(hits.at(i));
        endInsertRows();
    }
}
