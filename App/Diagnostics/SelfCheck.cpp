/*
 * Runs a list of check groups one after the other against one shared report, then a chain of index
 * probes that ends in a completion. The groups work synchronously through a Context. The tail
 * counts an empty scratch folder, then the application folders, then the user folders, each stage
 * starting in the callback of the one before. From these counts it derives the messages about the
 * index, sets the health flag and writes the health lines before the completion gets the report.
 * The other functions help with waiting on a query, message values and scratch folders.
 */
#include "App/Diagnostics/SelfCheck.h"

#include "App/Diagnostics/SelfCheckQueries.h"
#include "App/Diagnostics/SelfCheckRanking.h"
#include "App/Diagnostics/SelfCheckServices.h"
#include "Core/Health/AppHealth.h"
#include "Core/Health/IndexWatch.h"
#include "Core/Health/SelfCheckProbe.h"
#include "Platform/Desktop/DesktopEntries.h"
#include "Platform/Dispatch.h"
#include "Platform/FileIndex/FileIndex.h"
#include "Platform/FileIndex/MetadataQuery.h"
#include "Platform/Storage/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tail's texts. The index stands where a system-wide metadata service would, so the messages speak
// of the file index and of folder permissions.
QString unusableEmptyFolderText(int count) {
    // The count can be negative as well: a probe that timed out gives -1, and the message then
    // reads "-1 statt 0".
    return QStringLiteral("Der Ordner-Test ist unbrauchbar: fuer ein garantiert leeres ") +
           QStringLiteral("Verzeichnis meldet er ") + QString::number(count) +
           QStringLiteral(" statt 0. Damit ist auch sein ") +
           QStringLiteral("Urteil ueber die Benutzerordner wertlos.");
}
const QString indexSilentText = QStringLiteral(
    "Der Dateiindex antwortet gar nicht (auch die Programmordner liefern nichts) — der Index ist kaputt oder "
    "wird gerade neu aufgebaut.");
QString indexBlindText(const QString& folders) {
    // The empty strings become blank lines once the parts are joined with line breaks.
    return QStringList{
        QStringLiteral("DATEIINDEX SIEHT NICHTS. In ") + folders +
            QStringLiteral(
                " findet diese App nichts, obwohl dort Dateien liegen und der Dateiindex antwortet."),
        QString(),
        QStringLiteral(
            "Folge: Dateien in genau den Ordnern, in denen du arbeitest, tauchen in der Suche NICHT "
            "auf — ohne jede Fehlermeldung."),
        QString(),
        QStringLiteral(
            "Abhilfe: die Ordnerrechte pruefen (der Dateiindex braucht Lese- und Ausfuehrrecht auf "
            "diese Ordner) und Tastlin neu starten."),
        QStringLiteral("Von selbst meldet sich dazu nichts."),
    }
        .join(QLatin1Char('\n'));
}
QString applicationsSkippedText(const SelfCheck::Environment& environment) {
    return QStringLiteral("Dateiindex: nicht geprueft, ob der Index antwortet und ob er die Benutzerordner "
                          "sieht — ") +
           SelfCheck::outsideTheIndex(environment, QStringLiteral("keinen Programmordner."));
}
QString userFoldersSkippedText(const SelfCheck::Environment& environment) {
    return QStringLiteral("Dateiindex: nicht geprueft, ob der Index die Benutzerordner sieht — ") +
           SelfCheck::outsideTheIndex(environment, QStringLiteral("keinen von ihnen."));
}
const QString notChecked = QStringLiteral("nicht geprueft");
// A missing optional prints as not checked, which keeps a skipped check apart from a measured 0.
// An application count of -1, meaning that no probe answered, is printed as that number.
QStringList healthLines(std::optional<int> applications, std::optional<int> userFolders,
                        const QString& folderNames, int empty) {
    return {
        QStringLiteral("Programmordner:   ") +
            (applications ? QString::number(*applications) + QStringLiteral(" indizierte Objekte")
                          : notChecked),
        QStringLiteral("Benutzerordner (") + folderNames + QStringLiteral("): ") +
            (userFolders ? QString::number(*userFolders) : notChecked),
        QStringLiteral("leeres Testverzeichnis (muss 0 sein): ") + QString::number(empty),
        QString(),
        QStringLiteral("Gemessen von der App selbst, unter IHRER Identitaet —"),
        QStringLiteral("nicht aus einer Terminalsitzung, die fremde Rechte erbt."),
    };
}

// Seconds per turn of the main loop while awaitCount() waits.
constexpr double waitStep = 0.05;

// Probes every folder at once; negative answers (time-outs) count as 0. `answered` tells whether any
// probe gave a count at all.
void probeAll(const SelfCheck::CountProbe& probe, const QStringList& folders,
              std::function<void(int sum, bool answered)> completion) {
    // Without folders no probe would ever call back, so the completion is posted from here. It
    // still arrives asynchronously, as it does for callers with folders to probe.
    if (folders.isEmpty()) {
        Dispatch::mainAsync([completion = std::move(completion)] { completion(0, false); });
        return;
    }
    // Shared by the callbacks of all probes; it lives until the last of them has let go of it.
    struct Tally {
        int sum = 0;
        int outstanding = 0;
        bool answered = false;
        std::function<void(int, bool)> completion;
    };
    auto tally = std::make_shared<Tally>();
    // Set to the full number before the first probe starts. Counting up inside the loop would let
    // a probe that answers at once bring it to 0 and complete too early.
    tally->outstanding = static_cast<int>(folders.size());
    tally->completion = std::move(completion);
    for (const QString& folder : folders) {
        probe(folder, [tally](int count) {
            // Answers of 12, -1 and 30 give the sum 42 with answered true; three times -1 gives 0
            // with answered false. A counted 0 is an answer too.
            if (count >= 0) {
                tally->sum += count;
                tally->answered = true;
            }
            // The last answer completes, whichever folder it belongs to. This relies on each probe
            // answering exactly once: a missing answer would hold up the completion for good.
            if (--tally->outstanding == 0) tally->completion(tally->sum, tally->answered);
        });
    }
}

QString homeAbbreviated(const QString& path) {
    return AppPaths::abbreviatingHome(path, AppPaths::home());
}

QString spokenList(const QStringList& items) {
    // value(0) gives an empty string for an empty list and the item itself for a single one. Three
    // items a, b, c become "a, b und c".
    if (items.size() <= 1) return items.value(0);
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" und ") + items.last();
}

} // namespace

namespace SelfCheck {

Environment defaultEnvironment() {
    Environment environment;
    // run() keeps this order and does not sort by number, so a group that needs the result of
    // another has to stand behind it.
    environment.groups =
        SelfCheckQueries::groups() + SelfCheckServices::groups() + SelfCheckRanking::groups();
    environment.queryFactory = MetadataQuery::factory();
    // Fetches the shared index anew on each call, so the answer follows the current state. No
    // index counts as not building.
    environment.indexBuilding = [] {
        const std::shared_ptr<FileIndex> index = FileIndex::shared();
        return index && index->isBuilding();
    };
    environment.tempFolder = AppPaths::tempFolder();
    // Folders that do not exist are left out, so they cannot add empty counts to the probes.
    for (const QString& folder : DesktopEntries::applicationFolders())
        if (QFileInfo(folder).isDir()) environment.applicationFolders << folder;
    environment.probe = [](const QString& scope, std::function<void(int)> completion) {
        probeSpotlight(scope, std::move(completion));
    };
    // The folders the index check measures, so both speak of the same ones.
    environment.userFolders = IndexWatch::folders();
    environment.indexRoots = FileIndex::defaultRoots();
    environment.setIndexBlind = AppHealth::setFullDiskAccessMissing;
    environment.writeHealthReport = [](const QStringList& lines) { AppHealth::writeReport(lines); };
    return environment;
}

void run(Completion completion) {
    // The environment is a temporary that is gone once run() returns, while the probes of the tail
    // are still under way. The tail therefore has to keep copies of what its callbacks use.
    run(defaultEnvironment(), std::move(completion));
}

void run(const Environment& environment, Completion completion) {
    // On the heap because the callbacks of the tail go on filling it after this function has
    // returned. The Context only refers to it and ends here.
    auto report = std::make_shared<Report>();
    Context context{*report, environment, std::nullopt};
    // All groups get the same Context, which is how the count of group 20 reaches group 21. An
    // entry without a function is passed over.
    for (const Group& group : environment.groups)
        if (group.run) group.run(context);
    runTail(environment, report, std::move(completion));
}

void runTail(const Environment& environment, std::shared_ptr<Report> report, Completion completion) {
    // The completion is called once, whatever a probe does.
    auto finish = [report, called = std::make_shared<bool>(false), completion = std::move(completion)]() {
        // The flag sits behind a shared pointer because finish is copied into the nested
        // callbacks; a plain bool would be copied along, and each copy would complete once for
        // itself.
        if (*called) return;
        *called = true;
        if (completion) completion(*report);
    };
    // Without a probe the health flag and the health report stay untouched. The completion is
    // still posted, not called from here, so callers see the same order of events in both cases.
    if (!environment.probe) {
        Dispatch::mainAsync(finish);
        return;
    }
    // The process id in the name keeps two running instances from using the same folder.
    const QString emptyFolder =
        environment.tempFolder + QStringLiteral("/Tastlin-leertest-") + QString::number(::getpid());
    makeScratchFolder(emptyFolder);

    // These values are copied into the callbacks, which run after this function has returned and
    // must not depend on the environment of the caller.
    const CountProbe probe = environment.probe;
    // Only what the index can hold is judged (a benchmark indexes a data tree and no applications); a check
    // without anything to judge is skipped and says why. The user folders are judged only beside
    // applications: without them nothing shows that the index answers at all.
    const QStringList applications = indexedFolders(environment, environment.applicationFolders);
    // Without index roots the applications are judged even when the list is empty; the count is
    // then -1 and the index is reported as silent. With roots at least one application folder must
    // be covered.
    const bool judgeApplications = !environment.indexRoots || !applications.isEmpty();
    const QStringList judgedUsers = indexedFolders(environment, environment.userFolders);
    // With the root /daten and applications only under /usr, judgeApplications is false, so user
    // folders below /daten are not judged either.
    const bool judgeUsers = judgeApplications && (!environment.indexRoots || !judgedUsers.isEmpty());
    // Left empty when the user folders are not judged; probeAll() then passes on 0 without asking
    // the index.
    const QStringList userFolders = judgeUsers ? judgedUsers : QStringList();
    const QString applicationsSkipped = applicationsSkippedText(environment);
    const QString userFoldersSkipped = userFoldersSkippedText(environment);
    const QStringList allUserFolders = environment.userFolders;
    const auto indexBuilding = environment.indexBuilding;
    const auto setIndexBlind = environment.setIndexBlind;
    const auto writeHealthReport = environment.writeHealthReport;

    // The three stages are nested so that each starts after the one before has answered. The
    // scratch folder has to exist until its probe is done, so it is removed here and not earlier.
    probe(emptyFolder, [=](int empty) {
        removeScratchFolder(emptyFolder);
        // A wrong count does not end the tail: the other stages still run and can add their own
        // message.
        if (empty != 0) report->failures << unusableEmptyFolderText(empty);
        probeAll(probe, applications, [=](int applicationSum, bool applicationsAnswered) {
            // -1 stands for "nobody answered" and 0 for "answered, but nothing found". Both lead
            // to the same failure below, but the health report shows which one it was.
            const int applicationCount = applicationsAnswered ? applicationSum : -1;
            probeAll(probe, userFolders, [=](int userSum, bool) {
                // Empty or missing folders give no verdict, nor does an index still on its first build:
                // what it has not reached yet it cannot show.
                const bool building = indexBuilding && indexBuilding();
                // All conditions must hold. With 140 objects in the application folders, 0 in the
                // user folders, no build running and one file on disk the index counts as blind.
                // The look at the disk stands last, so it is made only when the cheaper conditions
                // already hold.
                const bool blind = judgeUsers && userSum == 0 && applicationCount > 0 && !building &&
                                   IndexWatch::countOnDisk(userFolders, 1) > 0;
                // Also called with false, so a run in which the index sees the folders clears a
                // flag set earlier.
                if (setIndexBlind) setIndexBlind(blind);
                QStringList shown;
                for (const QString& folder : userFolders)
                    shown << homeAbbreviated(folder);
                // At most one branch applies. When the applications are not judged the user
                // folders are not judged either, and the first warning speaks for both. An index
                // that sees the user folders gets no message.
                if (!judgeApplications)
                    report->warnings << applicationsSkipped;
                else if (applicationCount <= 0)
                    report->failures << indexSilentText;
                else if (blind)
                    report->failures << indexBlindText(spokenList(shown));
                else if (!judgeUsers)
                    report->warnings << userFoldersSkipped;
                QStringList names;
                // userFolders is empty when the check was skipped, so the report then takes its
                // names from the full list.
                for (const QString& folder : judgeUsers ? userFolders : allUserFolders)
                    names << QFileInfo(folder).fileName();
                if (writeHealthReport)
                    writeHealthReport(
                        healthLines(judgeApplications ? std::optional<int>(applicationCount) : std::nullopt,
                                    judgeUsers ? std::optional<int>(userSum) : std::nullopt,
                                    names.join(QLatin1Char('/')), empty));
                // Comes last, so the flag, the messages and the health report are in place when
                // the completion runs.
                finish();
            });
        });
    });
}

QStringList indexedFolders(const Environment& environment, const QStringList& folders) {
    // No roots means that the index may hold any folder, so nothing is filtered out.
    if (!environment.indexRoots) return folders;
    QStringList held;
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(folder);
        for (const QString& root : *environment.indexRoots) {
            const QString cleanRoot = QDir::cleanPath(root);
            // Both directions count: with the root /home/u/Documents the folder /home/u is kept,
            // because the index holds a part of it.
            if (AppPaths::isInside(clean, cleanRoot) || AppPaths::isInside(cleanRoot, clean)) {
                // The folder is added as it was given, not in its cleaned form. Leaving the loop
                // here keeps it from being added again for a second matching root.
                held << folder;
                break;
            }
        }
    }
    return held;
}

QString outsideTheIndex(const Environment& environment, const QString& what) {
    return QStringLiteral("der Dateiindex erfasst nur ") +
           listText(environment.indexRoots.value_or(QStringList())) + QStringLiteral(" und damit ") + what;
}

std::optional<int> awaitCount(AbstractMetadataQuery& query, double timeoutSeconds) {
    // Two separate facts: a query can finish and still have no count, and that must end the wait
    // at once instead of running into the time-out.
    struct Answer {
        bool arrived = false;
        std::optional<int> count; // none: the index could not answer
    };
    auto answer = std::make_shared<Answer>();
    // The wait turns the main loop, in which the query may be destroyed. The guard turns null then
    // and keeps the code below from touching it.
    QPointer<AbstractMetadataQuery> guard(&query);
    // The handler disconnects itself but is created before connect() has returned the handle, so
    // both share a place that is filled afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&query, &AbstractMetadataQuery::gatheringFinished, &query,
                                   [answer, connection, guard] {
                                       if (!guard) return;
                                       answer->arrived = true;
                                       if (guard->failure().isEmpty()) answer->count = guard->resultCount();
                                       guard->stop();
                                       QObject::disconnect(*connection);
                                   });
    // Started only after the handler is connected, so a gathering that ends at once is not missed.
    query.start();
    Dispatch::pumpExcludingUserInput(timeoutSeconds, waitStep, [answer] { return answer->arrived; });
    if (answer->arrived) return answer->count;
    // Reached only after the time-out. The handler has not run, so stopping and disconnecting,
    // which it would have done, happen here.
    if (guard) guard->stop();
    QObject::disconnect(*connection);
    return std::nullopt;
}

QString listText(const QStringList& items) {
    QStringList quoted;
    for (const QString& item : items)
        quoted << QLatin1Char('"') + item + QLatin1Char('"');
    // An empty list gives []. Quotation marks inside an item are not escaped; the text is meant
    // for reading, not for parsing.
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString nestedListText(const QList<QStringList>& lists) {
    QStringList inner;
    for (const QStringList& list : lists)
        inner << listText(list);
    return QLatin1Char('[') + inner.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString wholeNumber(double value) {
    // Infinity and NaN have no integer value, and casting them would be undefined behaviour.
    if (!std::isfinite(value)) return QString::number(value);
    // Cuts towards zero and does not round: 299.9 becomes 299 and -2.7 becomes -2.
    const double cut = std::trunc(value);
    // qint64 ends near 9.22e18. Beyond this limit the cast would be undefined, so the double
    // itself is printed without decimals.
    if (cut >= 9.2e18 || cut <= -9.2e18) return QString::number(cut, 'f', 0);
    return QString::number(static_cast<qint64>(cut));
}

QString fullNumber(double value) {
    // Must come before the suffix below, which would otherwise turn "inf" into "inf.0".
    if (!std::isfinite(value)) return QString::number(value);
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 3 gives "3" and becomes "3.0"; 2.5 stays as it is, and so does a form with an exponent such
    // as 1e+22.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

bool makeScratchFolder(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    // mkdir checks and creates in one step and also fails with EEXIST on a symbolic link, so the
    // folder is never made through one. Mode 0700 leaves it to the owner alone.
    if (::mkdir(encoded.constData(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    // Filled by lstat, not stat: a symbolic link is judged as a link and not by the folder it
    // points to.
    struct stat st {};
    // A leftover of an earlier process with the same id is a plain folder of ours; anything else
    // (a symbolic link, a file, someone else's folder) is left alone and the check runs without it.
    if (::lstat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Removed and made anew instead of emptied in place. If something else takes the name in
    // between, the second mkdir fails and the result is false.
    removeScratchFolder(path);
    return ::mkdir(encoded.constData(), 0700) == 0;
}

void removeScratchFolder(const QString& path) {
    // With an error code passed in, remove_all reports file system errors there instead of
    // throwing; the code is not looked at.
    std::error_code error;
    // remove_all removes a symbolic link itself and never descends through one.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
}

} // namespace SelfCheck
