#include "Platform/Storage/SettingsLines.h"

#include <QtEndian>
#include <algorithm>
#include <iterator>
#include <optional>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c) {
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

// One logical line: where its text begins, how long it is, and where its first '=' outside quotes lies
// (-1 for none). Comments (';' at the start) are skipped; a quoted value or an escaped line break runs
// over the end of a line. False when the file ends.
bool nextLine(QByteArrayView data, qsizetype& pos, qsizetype& start, qsizetype& length, qsizetype& equals) {
    const qsizetype size = data.size();
    bool inQuotes = false;
    equals = -1;
    start = pos;
    while (start < size && isSpace(data[start]))
        ++start;
    qsizetype i = start;
    while (i < size) {
        char c = data[i];
        while (!isSpecial(c)) {
            if (++i == size) goto done;
            c = data[i];
        }
        ++i;
        if (c == '=') {
            if (!inQuotes && equals == -1) equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = data[i++];
                if (i < size) {
                    const char after = data[i];
                    if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n')) ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    length = i - start;
    return length > 0;
}

// A key or section name as QSettings reads it: '\' is the separator '/', "%xx" and "%Uxxxx" are
// characters.
QString unescapedKey(QByteArrayView raw) {
    const QString decoded = QString::fromUtf8(raw);
    QString result;
    const qsizetype size = decoded.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = decoded[i].unicode();
        if (c == u'\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != u'%' || i == size - 1) {
            result += QChar(c);
            ++i;
            continue;
        }
        int digits = 2;
        qsizetype first = i + 1;
        if (decoded[i + 1] == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code =
            first + digits <= size ? QStringView(decoded).mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

bool hasEmptyPart(const QString& key) {
    return key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/')) ||
           key.contains(QLatin1String("//"));
}

// Reads a binary stream as QDataStream writes it (big-endian), checking every count against the bytes
// that are left before anything would be reserved for it.
class Stream {
public:
    explicit Stream(QByteArrayView bytes) : bytes_(bytes) {}

    std::optional<quint32> u32() {
        if (left() < 4) return std::nullopt;
        const quint32 value = qFromBigEndian<quint32>(bytes_.data() + at_);
        at_ += 4;
        return value;
    }
    bool skip(qsizetype n) {
        if (n < 0 || left() < n) return false;
        at_ += n;
        return true;
    }
    // A QString or QByteArray: a byte count (all ones for a null one) and the bytes.
    bool text(bool utf16) {
        const std::optional<quint32> bytes = u32();
        if (!bytes) return false;
        if (*bytes == 0xffffffffu) return true;
        if (utf16 && *bytes % 2 != 0) return false;
        return skip(*bytes);
    }
    // A count of items that take at least `smallest` bytes each: never more than the bytes left hold.
    std::optional<quint32> count(qsizetype smallest) {
        const std::optional<quint32> n = u32();
        if (!n || qsizetype(*n) > left() / smallest) return std::nullopt;
        return n;
    }
    // A QVariant as streamed in the form of Qt 4.0 (no null flag), of the kinds this program stores.
    bool variant(int depth) {
        const std::optional<quint32> type = u32();
        if (!type || depth > 8) return false;
        switch (*type) {
        case 1: // bool
            return skip(1);
        case 2: // int
        case 3: // unsigned int
            return skip(4);
        case 4: // qlonglong
        case 5: // qulonglong
        case 6: // double
            return skip(8);
        case 10: // QString
            return text(true);
        case 12: // QByteArray
            return text(false);
        case 11: { // QStringList
            const std::optional<quint32> n = count(4);
            for (quint32 i = 0; n && i < *n; ++i)
                if (!text(true)) return false;
            return n.has_value();
        }
        case 9: { // QVariantList
            const std::optional<quint32> n = count(4);
            for (quint32 i = 0; n && i < *n; ++i)
                if (!variant(depth + 1)) return false;
            return n.has_value();
        }
        case 8:    // QVariantMap
        case 28: { // QVariantHash
            const std::optional<quint32> n = count(8);
            for (quint32 i = 0; n && i < *n; ++i)
                if (!text(true) || !variant(depth + 1)) return false;
            return n.has_value();
        }
        default:
            return false;
        }
    }

private:
    qsizetype left() const { return bytes_.size() - at_; }
    QByteArrayView bytes_;
    qsizetype at_ = 0;
};

// A value QSettings would decode from a binary stream, checked; any other value is read as text.
bool isReadableElement(const QString& text) {
    if (text.startsWith(QLatin1String("@DateTime(")) && text.endsWith(QLatin1Char(')')))
        return false; // never stored by this program
    if (!text.startsWith(QLatin1String("@Variant(")) || !text.endsWith(QLatin1Char(')'))) return true;
    // QSettings takes the characters as Latin-1 bytes; anything above U+00FF is no byte of a stream.
    const QStringView payload = QStringView(text).mid(9);
    for (const QChar c : payload)
        if (c.unicode() > 0xff) return false;
    return SettingsLines::isReadableVariant(payload.toLatin1());
}

} // namespace

namespace SettingsLines {

QList<Line> unreadable(QByteArrayView file) {
    QList<Line> found;
    qsizetype pos = 0;
    if (file.startsWith("\xef\xbb\xbf")) pos = 3;
    QString section;
    qsizetype start = 0, length = 0, equals = -1;
    while (nextLine(file, pos, start, length, equals)) {
        const QByteArrayView line = file.sliced(start, length);
        if (line.front() == '[') {
            const qsizetype close = line.indexOf(']');
            const QByteArray name =
                (close == -1 ? line.sliced(1) : line.sliced(1, close - 1)).trimmed().toByteArray();
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.mid(1)) + QLatin1Char('/');
            else
                section = unescapedKey(name) + QLatin1Char('/');
            continue;
        }
        if (equals == -1) continue; // a comment, or a line QSettings reports as damaged itself
        qsizetype keyEnd = equals;
        while (keyEnd > start && (file[keyEnd - 1] == ' ' || file[keyEnd - 1] == '\t'))
            --keyEnd;
        const QString key = section + unescapedKey(file.sliced(start, keyEnd - start));
        const Value value = unescaped(file.sliced(equals + 1, start + length - equals - 1));
        bool readable = !hasEmptyPart(key);
        if (readable && value.isList) {
            for (const QString& element : value.list)
                readable = readable && isReadableElement(element);
        } else if (readable) {
            readable = isReadableElement(value.text);
        }
        if (!readable) found.append({start, length});
    }
    return found;
}

QByteArray without(QByteArrayView file, const QList<Line>& lines) {
    QByteArray kept;
    kept.reserve(file.size());
    qsizetype from = 0;
    for (const Line& line : lines) {
        kept.append(file.sliced(from, line.start - from));
        from = line.start + line.length;
    }
    kept.append(file.sliced(from));
    return kept;
}

Value unescaped(QByteArrayView raw) {
    static constexpr char escapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                          {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                          {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    Value value;
    QString& text = value.text;
    bool inQuotes = false;
    bool quoted = false; // the current element had quotes: its trailing blanks stay
    qsizetype chopLimit = 0;
    const qsizetype size = raw.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < size && (raw[i] == ' ' || raw[i] == '\t'))
            ++i;
        chopLimit = text.size();
    };
    const auto chopTrailingBlanks = [&] {
        qsizetype end = text.size();
        while (end > chopLimit && text[end - 1].isSpace())
            --end;
        text.truncate(end);
    };
    skipBlanks();
    while (i < size) {
        const char c = raw[i];
        if (c == '\\') {
            if (++i >= size) break;
            const char e = raw[i++];
            const auto simple = std::find_if(std::begin(escapes), std::end(escapes),
                                             [e](const char(&pair)[2]) { return pair[0] == e; });
            if (simple != std::end(escapes)) {
                text += QLatin1Char((*simple)[1]);
            } else if (e == 'x' || (e >= '0' && e <= '7')) {
                const bool hex = e == 'x';
                char16_t code = hex ? 0 : char16_t(e - '0');
                const auto digit = [hex](char d) -> int {
                    if (d >= '0' && d <= (hex ? '9' : '7')) return d - '0';
                    if (hex && d >= 'a' && d <= 'f') return d - 'a' + 10;
                    if (hex && d >= 'A' && d <= 'F') return d - 'A' + 10;
                    return -1;
                };
                if (hex && (i >= size || digit(raw[i]) < 0)) {
                    chopLimit = text.size(); // "\x" without digits stands for nothing
                    continue;
                }
                while (i < size && digit(raw[i]) >= 0)
                    code = char16_t((code << (hex ? 4 : 3)) + digit(raw[i++]));
                text += QChar(code);
                continue;
            } else if (e == '\n' || e == '\r') {
                if (i < size && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != e) ++i;
            }
            chopLimit = text.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) skipBlanks();
            continue;
        }
        if (c == ',' && !inQuotes) {
            if (!quoted) chopTrailingBlanks();
            value.isList = true;
            value.list.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
            continue;
        }
        qsizetype j = i + 1;
        while (j < size && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',')
            ++j;
        text += QString::fromUtf8(raw.sliced(i, j - i));
        i = j;
    }
    if (!quoted) chopTrailingBlanks();
    if (value.isList) {
        value.list.append(text);
        text.clear();
    }
    return value;
}

bool isReadableVariant(QByteArrayView stream) {
    // Even counts that fit the bytes let a long stream claim a list of QVariants of 32 bytes for each 5 it
    // holds: the values this program stores take a few hundred bytes.
    constexpr qsizetype maxVariantBytes = 64 * 1024;
    return stream.size() <= maxVariantBytes && Stream(stream).variant(0);
}

} // namespace SettingsLines
