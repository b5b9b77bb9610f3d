#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// The lines of a settings file (the INI form QSettings reads) that must not be read: a key with an empty
// part ("x//a", "hotkey/", a key that is empty), which QSettings would silently fold into another key,
// and a value QSettings would decode as a binary stream ("@Variant(…)", "@DateTime(…)") that is not one
// of the few kinds this program stores, or whose counts ask for more than the value holds (a crafted
// list of four billion entries makes the stream reserve hundreds of gigabytes). The file is split into
// lines, sections, keys and values by the same rules as QSettings, so that what is checked here is what
// QSettings would read.
namespace SettingsLines {

struct Line {
    qsizetype start = 0;  // in the file's bytes
    qsizetype length = 0; // to the end of the line's text (a value may run over several lines)
};

// The unreadable lines of a settings file, in file order.
QList<Line> unreadable(QByteArrayView file);

// The file without these lines (their text removed, the line breaks kept).
QByteArray without(QByteArrayView file, const QList<Line>& lines);

// A value's text as QSettings reads it: the escapes resolved, the quotes removed; a value with a comma
// outside quotes is a list.
struct Value {
    QString text;
    QStringList list;
    bool isList = false;
};
Value unescaped(QByteArrayView raw);

// True when the bytes (after "@Variant(") hold a value of a kind this program stores (text, number,
// flag, bytes, and lists and maps of these) whose counts all fit into the bytes, and are no more than a
// stored value ever takes (64 KiB).
bool isReadableVariant(QByteArrayView stream);

} // namespace SettingsLines
