#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// The clipboard that copy and paste use (never the X11 primary selection). Main thread only.
// Reading is kept to what the history needs: the change counter costs nothing, the formats and the plain
// text are fetched only after a change, and no other format's data is ever requested: asking a slow or
// hung owner for data (or for MULTIPLE) can block for Qt's five-second clipboard timeout.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Raised by every change of the clipboard, ours included; equal counts mean nothing changed.
    virtual qint64 changeCount() const = 0;
    // The formats on offer (MIME types and X11 target names), empty when the clipboard is empty.
    virtual QStringList types() const = 0;
    // The plain text, empty when there is none.
    virtual QString plainText() const = 0;

    virtual void clear() = 0;
    virtual void setText(const QString& text) = 0;
    // Puts the image as the clipboard's one object; false, changing nothing, when the data is no image.
    virtual bool setImage(const QByteArray& png) = 0;

    // The desktop's clipboard through QClipboard; needs a QGuiApplication.
    static std::shared_ptr<Pasteboard> general();
};
