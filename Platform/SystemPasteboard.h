#pragma once

#include "Platform/Pasteboard.h"

#include <QObject>

class QClipboard;

// QClipboard in its clipboard mode, with a counter raised on every dataChanged.
class SystemPasteboard : public QObject, public Pasteboard {
public:
    explicit SystemPasteboard(QObject* parent = nullptr);

    qint64 changeCount() const override { return changeCount_; }
    QStringList types() const override;
    QString plainText() const override;
    void clear() override;
    void setText(const QString& text) override;
    bool setImage(const QByteArray& png) override;

private:
    QClipboard* clipboard_;
    qint64 changeCount_ = 0;
};
