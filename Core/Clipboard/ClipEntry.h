#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// One recorded copy: a text, or a screenshot with its PNG data. A plain value, copied freely between
// threads. Entries are told apart by text; the id is derived from the date.
struct ClipEntry {
    QString text;
    double date = 0;                  // seconds since 2001-01-01 00:00:00 UTC, fraction included
    std::optional<QString> sourceApp; // desktop id of the application that was frontmost
    bool sticky = false;              // pinned
    std::optional<QString> note;      // never empty
    std::optional<QByteArray> imagePNG;

    bool isImage() const { return imagePNG.has_value(); }

    // "clip:" and the date as seconds since 1970 in the shortest plain decimal text that reads back as
    // the same double, always with a fraction ("clip:1700000000.0").
    QString id() const { return idFor(date); }
    static QString idFor(double secondsSince2001);

    // The stored form: keys named after the fields, absent optionals left out, the date as seconds
    // since 2001, the image as padded Base64.
    QJsonValue toJson() const;
    // Unknown keys are ignored, null reads as absent; a missing text or date or a value of the wrong
    // type gives nothing, which makes the whole stored list unreadable.
    static std::optional<ClipEntry> fromJson(const QJsonValue& value);

    bool operator==(const ClipEntry&) const = default;
};
