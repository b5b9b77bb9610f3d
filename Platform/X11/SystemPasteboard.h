#pragma once

#include "Platform/X11/Pasteboard.h"

#include <QClipboard>
#include <QObject>
#include <QPointer>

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
    QPointer<QClipboard> clipboard_; // gone with the application object
    qint64 changeCount_ = 0;
};
