#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <string_view>

// File names are bytes. Read as UTF-8 they fit a QString, except the bytes of a name that is not valid
// UTF-8: each of those is kept as a lone surrogate U+DC80…U+DCFF instead of turning into U+FFFD, so the
// name can be shown with its real bytes and turned back into them.
namespace FileName {

QString decode(std::string_view bytes);
// The bytes decode() was given (any other lone surrogate becomes U+FFFD).
QByteArray encode(QStringView name);

// The byte a kept invalid byte stands for, or -1.
inline int keptByte(char16_t unit) {
    return unit >= 0xDC80 && unit <= 0xDCFF ? unit - 0xDC00 : -1;
}

} // namespace FileName
