#pragma once

#include "Core/Search/SearchHit.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

// The rows of the launcher's list. A new list is compared with the shown one by id: the same ids
// repaint only rows whose text changed, ids appended behind the shown ones insert rows, anything else
// resets. So late hits below a frozen list never disturb the rows above them.
class ResultListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { subtitleRole = Qt::UserRole + 1, providerRole, idRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setHits(const QList<SearchHit>& hits);
    const QList<SearchHit>& hits() const { return hits_; }
    const SearchHit* hit(int row) const;

    // The rows whose id is in the file tray carry the tray marker.
    void setTray(QSet<QString> tray) { tray_ = std::move(tray); }
    bool inTray(const QString& id) const { return tray_.contains(id); }

private:
    QList<SearchHit> hits_;
    QSet<QString> tray_;
};
