/*
 * Serves the Pasteboard interface from Qt's clipboard: reads and writes go straight through, and
 * the only state of its own is a count fed by the clipboard's change signal.
 */
#include "Platform/SystemPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

SystemPasteboard::SystemPasteboard(QObject* parent)
    : QObject(parent), clipboard_(QGuiApplication::clipboard()) {
    // Counts this object's own writes too, since Qt signals those as well.
    connect(clipboard_, &QClipboard::dataChanged, this, [this] { ++changeCount_; });
}

QStringList SystemPasteboard::types() const {
    // Qt asks the owner for its TARGETS once per ownership and keeps the answer; only names come back.
    const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
    return data ? data->formats() : QStringList();
}

QString SystemPasteboard::plainText() const {
    return clipboard_->text(QClipboard::Clipboard);
}

void SystemPasteboard::clear() {
    clipboard_->clear(QClipboard::Clipboard);
}

void SystemPasteboard::setText(const QString& text) {
    clipboard_->setText(text, QClipboard::Clipboard);
}

bool SystemPasteboard::setImage(const QByteArray& png) {
    // Decoded before the clipboard is touched, so bytes that make no image leave its content
    // alone.
    const QImage image = QImage::fromData(png);
    if (image.isNull()) return false;
    clipboard_->setImage(image, QClipboard::Clipboard);
    return true;
}

std::shared_ptr<Pasteboard> Pasteboard::general() {
    // Made on the first call, which must come after the QGuiApplication exists.
    static const std::shared_ptr<Pasteboard> pasteboard = std::make_shared<SystemPasteboard>();
    return pasteboard;
}
