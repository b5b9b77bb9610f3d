#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// A file in the freedesktop key-file format (desktop entries, autostart entries): "[Group]" headers,
// "Key=value" and "Key[locale]=value" lines, "#" comments. Values are kept raw; the readers below apply
// the escapes of the value's type. Parsing never fails: lines that are not entries are ignored, and a
// group or key that appears twice keeps its first occurrence, so a broken file yields what it clearly says.
class DesktopKeyFile {
public:
    static DesktopKeyFile parse(const QByteArray& contents);
    // Nothing when the file cannot be read, or is no regular file or too large for an entry (logged).
    static std::optional<DesktopKeyFile> read(const QString& path);

    bool hasGroup(const QString& group) const { return groups_.contains(group); }
    // The names of the groups and of a group's keys, in no particular order.
    QStringList groups() const { return groups_.keys(); }
    QStringList keys(const QString& group) const { return groups_.value(group).keys(); }
    // The raw value of "Key" or "Key[locale]" (pass the key with its bracket), none when absent.
    std::optional<QString> rawValue(const QString& group, const QString& key) const;

    // A string value with \s \n \t \r \\ resolved.
    QString string(const QString& group, const QString& key) const;
    // The best localised value for the locale (as in LC_MESSAGES: lang_COUNTRY.ENCODING@MODIFIER):
    // Key[lang_COUNTRY@MODIFIER], Key[lang_COUNTRY], Key[lang@MODIFIER], Key[lang], then Key.
    QString localeString(const QString& group, const QString& key, const QString& locale) const;
    // "true" (or the old "1") is true; anything else, absence included, is false.
    bool boolean(const QString& group, const QString& key) const;
    // A list separated by ";" (the last one optional), with "\;" standing for a literal semicolon.
    QStringList stringList(const QString& group, const QString& key) const;

    // The value escapes of the format applied to one raw value.
    static QString unescape(const QString& raw);

private:
    QHash<QString, QHash<QString, QString>> groups_;
};
