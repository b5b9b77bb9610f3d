#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// One text snippet. A plain value; equal when all three fields are equal.
struct Snippet {
    QString abbreviation; // the short name typed to find it; may be empty
    QString title;        // German display name
    QString content;      // the text with placeholders

    // How the snippet is found again: its abbreviation, or its title when that is empty. Two snippets with
    // the same abbreviation (or, without one, the same title) share an id; the snippets tab refuses such
    // duplicates.
    QString id() const { return abbreviation.isEmpty() ? title : abbreviation; }

    // The JSON object with the three fields as strings.
    QJsonObject toJson() const;
    // None when a field is missing or not a string.
    static std::optional<Snippet> fromJson(const QJsonValue& value);

    bool operator==(const Snippet&) const = default;
};
