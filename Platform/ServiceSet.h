#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// A set of services (the functions and objects a class reaches outside itself) is built whole: its
// standard() gives the real members, a test starts from that and replaces what it fakes, and the class
// takes the set as it comes instead of patching empty members one by one. The owner checks the set once
// where it takes it, so a member added later without a real default is found at the first construction,
// not when the empty function is first called.
namespace ServiceSet {

// The first empty member, by the name its place has in `names` (the member names, space-separated, in
// the order the members are given); none when every member is set.
template <typename... Members>
std::optional<QString> missing(const char* names, const Members&... members) {
    const QList<QByteArray> named = QByteArray(names).simplified().split(' ');
    const bool set[] = {static_cast<bool>(members)...};
    for (qsizetype i = 0; i < qsizetype(sizeof...(Members)); ++i) {
        if (!set[i]) return i < named.size() ? QString::fromLatin1(named.at(i)) : QString::number(i);
    }
    return std::nullopt;
}

// Refuses a set with an empty member loudly in a debug build (every test runs one): the owner and the
// member are named. A programming error, not a condition of the running system.
template <typename... Members>
void require(const char* owner, const char* names, const Members&... members) {
    [[maybe_unused]] const std::optional<QString> hole = missing(names, members...);
    Q_ASSERT_X(!hole, owner, qPrintable(QStringLiteral("the service set lacks \"%1\"").arg(hole.value_or(QString()))));
}

} // namespace ServiceSet
