/*
 * Overloads that GoogleTest finds by argument-dependent lookup, which is why they stand in the
 * global namespace beside Qt's types.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable failure messages for Qt strings in GoogleTest.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[';
    // The separator precedes every element but the first: ["a", "b"], and [] when empty.
    for (qsizetype i = 0; i < l.size(); ++i) *os << (i ? ", " : "") << '"' << l.at(i).toStdString() << '"';
    *os << ']';
}
inline void PrintTo(const QDateTime& t, std::ostream* os) {
    *os << t.toString(Qt::ISODateWithMs).toStdString() << " (" << t.toMSecsSinceEpoch() << " ms)";
}
