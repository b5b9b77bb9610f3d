#include "Platform/X11/SystemPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace {
// Without a QGuiApplication (a headless command-line mode) there is no clipboard: it reads as empty.
QClipboard* desktopClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}
} // namespace

SystemPasteboard::SystemPasteboard(QObject* parent) : QObject(parent), clipboard_(desktopClipboard()) {
    if (clipboard_) connect(clipboard_, &QClipboard::dataChanged, this, [this] { ++changeCount_; });
}

QStringList SystemPasteboard::types() const {
    if (!clipboard_) return {};
    // Qt asks the owner for its TARGETS once per ownership and keeps the answer; only names come back.
    const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
    return data ? data->formats() : QStringList();
}

QString SystemPasteboard::plainText() const {
    return clipboard_ ? clipboard_->text(QClipboard::Clipboard) : QString();
}

void SystemPasteboard::clear() {
    if (clipboard_) clipboard_->clear(QClipboard::Clipboard);
}

void SystemPasteboard::setText(const QString& text) {
    if (clipboard_) clipboard_->setText(text, QClipboard::Clipboard);
}

bool SystemPasteboard::setImage(const QByteArray& png) {
    const QImage image = QImage::fromData(png);
    if (image.isNull() || !clipboard_) return false;
    clipboard_->setImage(image, QClipboard::Clipboard);
    return true;
}

std::shared_ptr<Pasteboard> Pasteboard::general() {
    static const std::shared_ptr<Pasteboard> pasteboard = std::make_shared<SystemPasteboard>();
    return pasteboard;
}
