#pragma once

#include "Platform/X11/Pasteboard.h"

// A clipboard in memory for tests; copy() stands for another program copying something.
class FakePasteboard : public Pasteboard {
public:
    qint64 changeCount() const override { return changeCount_; }
    QStringList types() const override { return types_; }
    QString plainText() const override { return text_; }
    void clear() override;
    void setText(const QString& text) override;
    bool setImage(const QByteArray& png) override;

    // Text plus extra formats, as one change.
    void copy(const QString& text, const QStringList& extraTypes = {});
    QByteArray image() const { return image_; }

private:
    qint64 changeCount_ = 0;
    QStringList types_;
    QString text_;
    QByteArray image_;
};
