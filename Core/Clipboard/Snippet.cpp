/*
 * Converts a snippet to and from a JSON object; both directions use the same three key constants,
 * so fromJson reads back what toJson wrote.
 */
#include "Core/Clipboard/Snippet.h"

namespace {
const QString abbreviationKey = QStringLiteral("abbreviation");
const QString titleKey = QStringLiteral("title");
const QString contentKey = QStringLiteral("content");
} // namespace

QJsonObject Snippet::toJson() const {
    return QJsonObject{{abbreviationKey, abbreviation}, {titleKey, title}, {contentKey, content}};
}

std::optional<Snippet> Snippet::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue a = object.value(abbreviationKey);
    const QJsonValue t = object.value(titleKey);
    const QJsonValue c = object.value(contentKey);
    // A missing key yields an undefined value, which is no string either, so absence and a wrong
    // type fail alike.
    if (!a.isString() || !t.isString() || !c.isString()) return std::nullopt;
    return Snippet{a.toString(), t.toString(), c.toString()};
}
