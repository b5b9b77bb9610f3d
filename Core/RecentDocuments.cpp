/*
 * Finds the documents an application opened lately by matching the bookmarks of the shared
 * recent-files store against its desktop entry. forBundleID resolves the id to an entry,
 * forApplication reads the store, and documents does the filtering, sorting and trimming on
 * bookmarks passed in, touching the disk only to see whether a file still exists.
 */
#include "Core/RecentDocuments.h"

#include "Platform/DesktopEntries.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <limits>

namespace {

// Empty text matches nothing, so two entries that both lack a program or name are not taken for
// the same application.
bool sameIgnoringCase(const QString& a, const QString& b) {
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The program behind a recorded exec string. Writers often store it quoted as a whole ('gedit %u'):
// that outer quoting is taken off before the first word is read.
QString recordedProgram(const QString& exec) {
    const auto tokens = DesktopEntries::splitExec(exec);
    if (tokens && tokens->size() == 1 && tokens->front().quoted)
        return DesktopEntries::programName(tokens->front().text);
    return DesktopEntries::programName(exec);
}

} // namespace

namespace RecentDocuments {

// Tells an unreadable store from one without matches, since forApplication returns an empty list
// for both.
bool storeIsReadable() {
    return RecentFiles::read(RecentFiles::storePath()).has_value();
}

// The program decides first; the recorded name is then tried against several spellings. For
// "org.gnome.TextEditor.desktop" these are the full id, "org.gnome.TextEditor", "TextEditor" and
// the display name.
bool belongsTo(const RecentFiles::Application& recorded, const DesktopEntry& application) {
    const QString program = DesktopEntries::programName(application.exec);
    if (sameIgnoringCase(recordedProgram(recorded.exec), program)) return true;
    const QString id =
        application.id.endsWith(QLatin1String(".desktop")) ? application.id.chopped(8) : application.id;
    const QString& name = recorded.name;
    return sameIgnoringCase(name, application.id) || sameIgnoringCase(name, id) ||
           sameIgnoringCase(name, id.section(QLatin1Char('.'), -1)) ||
           sameIgnoringCase(name, application.name);
}

QStringList documents(const QList<RecentFiles::Bookmark>& bookmarks, const DesktopEntry& application,
                      int limit) {
    // The loop below tests the limit after adding a path, so a limit of 0 would otherwise still
    // yield one.
    if (limit <= 0) return {};
    struct Candidate {
        QString path;
        qint64 time;
    };
    QList<Candidate> candidates;
    for (const RecentFiles::Bookmark& bookmark : bookmarks) {
        const QUrl url(bookmark.href);
        if (!url.isLocalFile()) continue;
        std::optional<qint64> newest;
        for (const RecentFiles::Application& recorded : bookmark.applications) {
            if (!belongsTo(recorded, application)) continue;
            // A record without a valid time still counts, but sorts behind all dated ones.
            const qint64 time = recorded.modified.isValid() ? recorded.modified.toMSecsSinceEpoch()
                                                            : std::numeric_limits<qint64>::min();
            newest = std::max(newest.value_or(time), time);
        }
        if (newest) candidates.append({QDir::cleanPath(url.toLocalFile()), *newest});
    }
    // Stable, so documents with equal times keep the store's order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.time > b.time; });
    QStringList result;
    QSet<QString> taken;
    for (const Candidate& candidate : candidates) {
        // Newest come first, so a repeated path keeps its latest place. Missing files do not use
        // up the limit, and the disk is checked only until it is reached.
        if (taken.contains(candidate.path) || !QFileInfo::exists(candidate.path)) continue;
        taken.insert(candidate.path);
        result << candidate.path;
        if (result.size() >= limit) break;
    }
    return result;
}

QStringList forApplication(const DesktopEntry& application, int limit) {
    const auto bookmarks = RecentFiles::read(RecentFiles::storePath());
    return bookmarks ? documents(*bookmarks, application, limit) : QStringList();
}

QStringList forBundleID(const QString& desktopId, int limit) {
    const std::optional<DesktopEntry> application = DesktopEntries::shared()->byDesktopId(desktopId);
    return application ? forApplication(*application, limit) : QStringList();
}

} // namespace RecentDocuments
