/*
 * Parses a key file into a two-level hash, group to key to raw text, and answers typed questions
 * from it. Parsing resolves no escapes: each reader gets the raw text and decodes it for its own
 * type, because a list must be split at its semicolons before the escapes of its items are
 * resolved. Localised entries are stored under their full key, bracket included, so finding a
 * translation is a series of plain lookups from the most specific name down to the bare key.
 */
#include "Platform/Desktop/DesktopKeyFile.h"

#include "Platform/Log.h"
#include "Platform/Storage/RegularFile.h"

namespace {

// The locale name without its encoding, split into its parts; empty parts are absent.
struct LocaleParts {
    QString language, country, modifier;
};

// Cuts from the right, so each search sees only what the last cut left: "de_DE.UTF-8@euro" gives
// modifier "euro", drops "UTF-8", then gives country "DE" and language "de".
LocaleParts splitLocale(QString locale) {
    LocaleParts parts;
    const qsizetype at = locale.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        parts.modifier = locale.mid(at + 1);
        locale.truncate(at);
    }
    const qsizetype dot = locale.indexOf(QLatin1Char('.'));
    if (dot >= 0) locale.truncate(dot);
    const qsizetype underscore = locale.indexOf(QLatin1Char('_'));
    if (underscore >= 0) {
        parts.country = locale.mid(underscore + 1);
        locale.truncate(underscore);
    }
    parts.language = locale;
    return parts;
}

} // namespace

DesktopKeyFile DesktopKeyFile::parse(const QByteArray& contents) {
    DesktopKeyFile file;
    // Points into groups_ and is set anew at every header, since adding a group may move the
    // stored hashes. Lines before the first header find it null and are dropped.
    QHash<QString, QString>* current = nullptr;
    bool currentIsRepeat = false;
    const QList<QByteArray> lines = contents.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) continue;
        if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
            const QString name = text.mid(1, text.size() - 2);
            // Must be asked before operator[] below, which creates the group. All lines under a
            // repeated header are skipped, even keys the first group lacks.
            currentIsRepeat = file.groups_.contains(name);
            current = &file.groups_[name];
            continue;
        }
        // Only the first "=" separates: "Exec=a --b=c" has the value "a --b=c". An index of 0
        // means an empty key, -1 no entry at all.
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (!current || currentIsRepeat || equals <= 0) continue;
        // Blanks around "=" are not part of the key or the value.
        const QString key = text.left(equals).trimmed();
        if (!current->contains(key)) current->insert(key, text.mid(equals + 1).trimmed());
    }
    return file;
}

std::optional<DesktopKeyFile> DesktopKeyFile::read(const QString& path) {
    const RegularFile::Contents contents = RegularFile::read(path, RegularFile::desktopEntryCap);
    if (!contents.ok()) {
        if (!contents.problem.isEmpty()) Log::write(contents.problem);
        return std::nullopt;
    }
    return parse(contents.bytes);
}

std::optional<QString> DesktopKeyFile::rawValue(const QString& group, const QString& key) const {
    const auto g = groups_.constFind(group);
    if (g == groups_.constEnd()) return std::nullopt;
    const auto v = g->constFind(key);
    if (v == g->constEnd()) return std::nullopt;
    return *v;
}

QString DesktopKeyFile::unescape(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        // Taking both characters at once keeps an escaped backslash from starting another escape:
        // backslash, backslash, "n" becomes a backslash and "n", not a line break.
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // Unknown escapes (such as the "\;" of lists) stay for the next reader to interpret.
            out += QLatin1Char('\\');
            out += next;
        }
    }
    return out;
}

// An absent key and an empty value both give an empty string; rawValue tells them apart.
QString DesktopKeyFile::string(const QString& group, const QString& key) const {
    return unescape(rawValue(group, key).value_or(QString()));
}

QString DesktopKeyFile::localeString(const QString& group, const QString& key, const QString& locale) const {
    const LocaleParts p = splitLocale(locale);
    QStringList candidates;
    if (!p.language.isEmpty()) {
        if (!p.country.isEmpty() && !p.modifier.isEmpty())
            candidates << p.language + QLatin1Char('_') + p.country + QLatin1Char('@') + p.modifier;
        if (!p.country.isEmpty()) candidates << p.language + QLatin1Char('_') + p.country;
        if (!p.modifier.isEmpty()) candidates << p.language + QLatin1Char('@') + p.modifier;
        candidates << p.language;
    }
    for (const QString& candidate : candidates) {
        // Tests presence, not text: an empty translation still wins over the less specific ones.
        if (auto value = rawValue(group, key + QLatin1Char('[') + candidate + QLatin1Char(']')))
            return unescape(*value);
    }
    return string(group, key);
}

bool DesktopKeyFile::boolean(const QString& group, const QString& key) const {
    const QString value = rawValue(group, key).value_or(QString());
    return value == QLatin1String("true") || value == QLatin1String("1");
}

QStringList DesktopKeyFile::stringList(const QString& group, const QString& key) const {
    const QString raw = rawValue(group, key).value_or(QString());
    QStringList items;
    QString item;
    bool pending = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\\') && i + 1 < raw.size() && raw.at(i + 1) == QLatin1Char(';')) {
            item += QLatin1Char(';');
            ++i;
            pending = true;
        } else if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            // Other escapes are copied as whole pairs for unescape to resolve. In "a\\;b" the
            // second backslash therefore does not protect the semicolon, and the items are "a\"
            // and "b".
            item += c;
            item += raw.at(++i);
            pending = true;
        } else if (c == QLatin1Char(';')) {
            items << unescape(item);
            item.clear();
            pending = false;
        } else {
            item += c;
            pending = true;
        }
    }
    // Adds a last item that no semicolon closed: "a;b" and "a;b;" both give two items, while
    // "a;;b" keeps its empty middle one.
    if (pending) items << unescape(item);
    return items;
}
