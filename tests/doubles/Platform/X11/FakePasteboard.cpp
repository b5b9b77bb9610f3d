/*
 * Holds one content at a time: a successful write replaces types, text and image together and
 * raises the change count once.
 */
#include "doubles/Platform/X11/FakePasteboard.h"

#include <QImage>

void FakePasteboard::clear() {
    types_.clear();
    text_.clear();
    image_.clear();
    ++changeCount_;
}

void FakePasteboard::setText(const QString& text) {
    types_ = {QStringLiteral("text/plain")};
    text_ = text;
    image_.clear();
    ++changeCount_;
}

bool FakePasteboard::setImage(const QByteArray& png) {
    // Bytes Qt cannot decode are refused before anything is touched, so the old content and the
    // change count stay.
    if (QImage::fromData(png).isNull()) return false;
    types_ = {QStringLiteral("image/png")};
    text_.clear();
    image_ = png;
    ++changeCount_;
    return true;
}

void FakePasteboard::copy(const QString& text, const QStringList& extraTypes) {
    types_ = QStringList{QStringLiteral("text/plain")} + extraTypes;
    text_ = text;
    image_.clear();
    ++changeCount_;
}
