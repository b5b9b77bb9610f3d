/*
 * Matches recorded programs against one desktop entry and turns the matching bookmarks into a list
 * of paths. The lookups by application or desktop id end in documents(), which collects a
 * candidate per matching local bookmark, sorts them by time and only then looks at the disk. The
 * comparison keys are derived from the entry once per call, and each distinct exec string is
 * parsed at most once in that call.
 */
#include "Core/Files/RecentDocuments.h"

#include "Platform/Desktop/DesktopEntries.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <limits>

namespace {

// An empty string matches nothing, not even another empty one; otherwise a record without a
// program would belong to an entry without one.
bool sameIgnoringCase(const QString& a, const QString& b) {
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The program behind a recorded exec string. Writers often store it quoted as a whole ('gedit %u'):
// that outer quoting is taken off before the first word is read.
QString recordedProgram(const QString& exec) {
    // 'gedit %u' in quotes splits into one quoted token, whose text is read again as a command
    // line and gives gedit; an unquoted gedit %u gives two tokens and is read directly.
    const auto tokens = DesktopEntries::splitExec(exec);
    if (tokens && tokens->size() == 1 && tokens->front().quoted)
        return DesktopEntries::programName(tokens->front().text);
    return DesktopEntries::programName(exec);
}

// What a recorded program is compared with, worked out once per application.
struct Keys {
    // Members are initialised in this order, and bareId is built from id and lastPart from bareId,
    // so the order must stay.
    QString program, id, bareId, lastPart, name;

    // The id org.gnome.TextEditor.desktop loses its 8-character suffix to give bareId
    // org.gnome.TextEditor and lastPart TextEditor; an id without dots has a lastPart equal to its
    // bareId.
    explicit Keys(const DesktopEntry& application)
        : program(DesktopEntries::programName(application.exec)), id(application.id),
          bareId(id.endsWith(QLatin1String(".desktop")) ? id.chopped(8) : id),
          lastPart(bareId.section(QLatin1Char('.'), -1)), name(application.name) {}

    bool matchName(const QString& recorded) const {
        return sameIgnoringCase(recorded, id) || sameIgnoringCase(recorded, bareId) ||
               sameIgnoringCase(recorded, lastPart) || sameIgnoringCase(recorded, name);
    }
};

} // namespace

namespace RecentDocuments {

bool storeIsReadable() {
    return RecentFiles::cached(RecentFiles::storePath()) != nullptr;
}

bool belongsTo(const RecentFiles::Application& recorded, const DesktopEntry& application) {
    const Keys keys(application);
    return sameIgnoringCase(recordedProgram(recorded.exec), keys.program) || keys.matchName(recorded.name);
}

QStringList documents(const QList<RecentFiles::Bookmark>& bookmarks, const DesktopEntry& application,
                      int limit) {
    if (limit <= 0) return {};
    const Keys keys(application);
    // Most bookmarks repeat a handful of exec strings; each is read once.
    QHash<QString, bool> programMatches;
    // The name is compared first because that needs no parsing; the exec string is looked up only
    // when the name fails.
    const auto belongs = [&](const RecentFiles::Application& recorded) {
        if (keys.matchName(recorded.name)) return true;
        auto it = programMatches.constFind(recorded.exec);
        if (it == programMatches.constEnd())
            it = programMatches.insert(recorded.exec,
                                       sameIgnoringCase(recordedProgram(recorded.exec), keys.program));
        return *it;
    };
    struct Candidate {
        QString path;
        qint64 time;
    };
    QList<Candidate> candidates;
    for (const RecentFiles::Bookmark& bookmark : bookmarks) {
        // Only local files can be opened by path and checked for existence.
        if (!bookmark.href.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) continue;
        std::optional<qint64> newest;
        for (const RecentFiles::Application& recorded : bookmark.applications) {
            if (!belongs(recorded)) continue;
            // A record without a valid time still counts as a match, but sorts behind every dated
            // one.
            const qint64 time = recorded.modified.isValid() ? recorded.modified.toMSecsSinceEpoch()
                                                            : std::numeric_limits<qint64>::min();
            newest = std::max(newest.value_or(time), time);
        }
        if (!newest) continue;
        const QUrl url(bookmark.href);
        // A file URL naming another host is no path on this machine.
        const bool elsewhere = !url.host().isEmpty() && url.host() != QLatin1String("localhost");
        if (url.isLocalFile() && !elsewhere) candidates.append({QDir::cleanPath(url.toLocalFile()), *newest});
    }
    // Stable, so documents with equal times keep the order of the bookmarks.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.time > b.time; });
    QStringList result;
    QSet<QString> taken;
    for (const Candidate& candidate : candidates) {
        // Newest come first, so the first sight of a path is its latest use and later ones are
        // dropped. Checking existence here keeps disk access to what is needed to reach the limit.
        if (taken.contains(candidate.path) || !QFileInfo::exists(candidate.path)) continue;
        taken.insert(candidate.path);
        result << candidate.path;
        if (result.size() >= limit) break;
    }
    return result;
}

QStringList forApplication(const DesktopEntry& application, int limit) {
    const auto bookmarks = RecentFiles::cached(RecentFiles::storePath());
    return bookmarks ? documents(*bookmarks, application, limit) : QStringList();
}

QStringList forBundleID(const QString& desktopId, int limit) {
    const std::optional<DesktopEntry> application = DesktopEntries::shared()->byDesktopId(desktopId);
    return application ? forApplication(*application, limit) : QStringList();
}

} // namespace RecentDocuments
