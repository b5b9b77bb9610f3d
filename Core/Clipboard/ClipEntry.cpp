/*
 * Converts a clipboard entry to and from its stored JSON and derives its id from the date. Writing
 * is lenient about absent optionals, while reading is strict: the first wrong-typed field rejects
 * the entry. The id isn't written, so it stays stable across a reload only while the date survives
 * unchanged.
 */
#include "Core/Clipboard/ClipEntry.h"

#include "Platform/Clock.h"

#include <QJsonObject>
#include <charconv>

namespace {

// Null and absent read alike; any other value must be a string.
bool optionalString(const QJsonObject& object, const QString& key, std::optional<QString>& out) {
    // False means a wrong type and makes the caller reject the entry; on null or absent, out keeps
    // what it held.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return true;
    if (!value.isString()) return false;
    out = value.toString();
    return true;
}

} // namespace

QString ClipEntry::idFor(double secondsSince2001) {
    const double since1970 = secondsSince2001 + Clock::referenceDate2001;
    // Fixed notation of a double can exceed 300 characters at either extreme of its range, so a
    // small buffer would not do.
    char buffer[400];
    // Fixed notation without a precision is the shortest text that round-trips, never with an exponent.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, since1970, std::chars_format::fixed);
    QString number = QString::fromLatin1(buffer, result.ptr - buffer);
    // A whole second prints without a point: date 721692800 gives "1700000000", which becomes
    // "1700000000.0".
    if (!number.contains(QLatin1Char('.'))) number += QStringLiteral(".0");
    return QStringLiteral("clip:") + number;
}

QJsonValue ClipEntry::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("date"), date);
    if (sourceApp) object.insert(QStringLiteral("sourceApp"), *sourceApp);
    object.insert(QStringLiteral("sticky"), sticky);
    if (note) object.insert(QStringLiteral("note"), *note);
    if (imagePNG) object.insert(QStringLiteral("imagePNG"), QString::fromLatin1(imagePNG->toBase64()));
    return object;
}

std::optional<ClipEntry> ClipEntry::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    ClipEntry entry;
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue date = object.value(QStringLiteral("date"));
    if (!text.isString() || !date.isDouble()) return std::nullopt;
    entry.text = text.toString();
    entry.date = date.toDouble();
    if (!optionalString(object, QStringLiteral("sourceApp"), entry.sourceApp)) return std::nullopt;
    if (!optionalString(object, QStringLiteral("note"), entry.note)) return std::nullopt;
    const QJsonValue sticky = object.value(QStringLiteral("sticky"));
    // When absent or null, the entry keeps its default of unpinned.
    if (sticky.isBool())
        entry.sticky = sticky.toBool();
    else if (!sticky.isUndefined() && !sticky.isNull())
        return std::nullopt;
    std::optional<QString> image;
    if (!optionalString(object, QStringLiteral("imagePNG"), image)) return std::nullopt;
    if (image) {
        const auto decoded =
            QByteArray::fromBase64Encoding(image->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // The decoder accepts missing padding, so the length is checked too: "QUI=" passes, "QUI"
        // is rejected.
        if (!decoded || image->size() % 4 != 0) return std::nullopt;
        entry.imagePNG = *decoded;
    }
    return entry;
}
