/*
 * Checks the rules for calculator input, search words, dates, folder patterns and clipboard
 * recording with fixed samples, and appends a message for each result that differs from the
 * expected one. groups() wraps the table of checks into group objects that share one set of
 * replaceable rules; checks without a replaceable rule call the search classes directly. Several
 * checks also hand their predicate to the live index, either just to see whether it is accepted or
 * to wait for a count. The order of the table matters: group 20 leaves its count in the Context,
 * and group 21 does nothing without it.
 */
#include "App/Diagnostics/SelfCheckQueries.h"

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Search/DateFilter.h"
#include "Core/Search/PathFilter.h"
#include "Core/Search/QueryTerms.h"
#include "Platform/Dispatch.h"
#include "Platform/ServiceSet.h"
#include "Providers/CalculatorProvider.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>

// The messages of these groups are written out where they are appended, in group order.
namespace {

using SelfCheck::Context;
using SelfCheck::listText;

// Hands a predicate to the index: started and stopped at once. A predicate the index cannot compile is
// refused by start(); why, or nothing when it was taken.
std::optional<QString> handToIndex(Context& context, const Predicate& predicate) {
    // Without a query factory the result is the same as for an accepted predicate, so the checks
    // that use this still cover the splitting of the query but add no message about the index.
    if (!context.environment.queryFactory) return std::nullopt;
    auto query = context.environment.queryFactory();
    query->setPredicate(predicate);
    query->setSearchScopes({});
    // No results are waited for. A refusal is known as soon as start() returns, so failure() can
    // be read right after it and the query stopped again.
    query->start();
    const QString refused = query->failure();
    query->stop();
    if (refused.isEmpty()) return std::nullopt;
    return refused;
}

std::optional<int> liveCount(Context& context, const Predicate& predicate, double timeoutSeconds) {
    // No factory looks the same to the caller as a time-out: there is no count, which the callers
    // turn into a warning and not into a failure.
    if (!context.environment.queryFactory) return std::nullopt;
    auto query = context.environment.queryFactory();
    query->setPredicate(predicate);
    query->setSearchScopes({}); // everything indexed
    // Blocks the calling group until the count is there or the time is up, and leaves the query
    // stopped.
    return SelfCheck::awaitCount(*query, timeoutSeconds);
}

} // namespace

namespace SelfCheckQueries {

// The four rules that can be replaced from outside, bound here to the real functions. A
// replacement that breaks a rule on purpose shows whether the matching check notices it.
Seams Seams::standard() {
    Seams seams;
    seams.evaluate = [](const QString& text) { return CalculatorProvider::evaluate(text); };
    // A pattern is a list of path components, and a filter holds a list of such patterns; this one
    // gets exactly one.
    seams.folderAccepts = [](const QStringList& pattern, const QString& folder) {
        PathFilter filter;
        filter.patterns = {pattern};
        return filter.accepts(folder);
    };
    seams.shouldRecord = ClipboardHistory::shouldRecord;
    seams.folderPredicate = [](const PathFilter& filter) { return filter.folderPredicate(); };
    return seams;
}

namespace {

// What the checks of one run share: the rules under check.
struct Run {
    // Reached by reference from the checks; those that call the search classes directly leave the
    // parameter unnamed.
    Seams seams;
};

// Function calls, shell text and plain letters must give no result at all. Two samples start with
// a valid sum or number, so a calculator that evaluates the front part and ignores the rest is
// caught as well.
void calculatorRefusesCode(Context& c, Run& run) {
    const auto& evaluate = run.seams.evaluate;
    for (const QString& input : {QStringLiteral("FUNCTION('x','y')"), QStringLiteral("2+2; rm -rf /"),
                                 QStringLiteral("CAST(1,'NSNumber')"), QStringLiteral("abc"),
                                 QStringLiteral("2 + FUNCTION(0,'raise')")})
        if (evaluate(input))
            c.fail(QStringLiteral("Rechner-Filter liess '") + input + QStringLiteral("' durch"));
}

void calculatorResults(Context& c, Run& run) {
    const auto& evaluate = run.seams.evaluate;
    // The rows cover a result with decimals from whole numbers, brackets before multiplication, a
    // power, a leading minus, a decimal comma and the remainder.
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("2+2"), QStringLiteral("4")},      {QStringLiteral("10/4"), QStringLiteral("2.5")},
        {QStringLiteral("(3+4)*2"), QStringLiteral("14")}, {QStringLiteral("2^10"), QStringLiteral("1024")},
        {QStringLiteral("-5+3"), QStringLiteral("-2")},    {QStringLiteral("7,5*2"), QStringLiteral("15")},
        {QStringLiteral("10%3"), QStringLiteral("1")},
    };
    for (const auto& [input, expected] : rows) {
        const auto result = evaluate(input);
        // Compared as text, so the format counts too: "15.0" for 7,5*2 would fail. A missing
        // result is also unequal to the expected text and appears as "nil" in the message.
        if (result != expected)
            c.fail(QStringLiteral("Rechner: '") + input + QStringLiteral("' ergab '") +
                   result.value_or(QStringLiteral("nil")) + QStringLiteral("' statt '") + expected +
                   QStringLiteral("'"));
    }
}

// Imitates typing: each sample is fed in character by character, and while the text ends in an
// operator, an opening bracket or a separator there must be no result yet.
void calculatorWaitsForIncompleteInput(Context& c, Run& run) {
    const auto& evaluate = run.seams.evaluate;
    const QString operators = QStringLiteral("+-*/^%(,.");
    for (const QString& sample : {QStringLiteral("2+2"), QStringLiteral("(3+4)*2"), QStringLiteral("10/4"),
                                  QStringLiteral("-5"), QStringLiteral("2^10"), QStringLiteral("1.5*(2+3)"),
                                  QStringLiteral("(("), QStringLiteral("2**3")}) {
        // Starting at 1 keeps the prefix from being empty, which back() requires. For "10/4" the
        // prefixes are "1", "10", "10/" and "10/4", and only "10/" passes the filter and is
        // evaluated.
        for (qsizetype length = 1; length <= sample.size(); ++length) {
            const QString prefix = sample.left(length);
            if (!operators.contains(prefix.back())) continue;
            if (const auto result = evaluate(prefix))
                c.fail(QStringLiteral("Rechner: unvollstaendiges '") + prefix +
                       QStringLiteral("' lieferte '") + *result + QStringLiteral("'"));
        }
    }
}

// Wrongly ordered, empty or unclosed brackets and operators without operands. Unlike the prefixes
// of group 3, some of these end in a digit or a closing bracket, so the last character alone does
// not give them away.
void calculatorRefusesNonsense(Context& c, Run& run) {
    const auto& evaluate = run.seams.evaluate;
    for (const QString& input : {QStringLiteral(")"), QStringLiteral(")("), QStringLiteral("*/"),
                                 QStringLiteral("()"), QStringLiteral("2+(3")})
        if (evaluate(input))
            c.fail(QStringLiteral("Rechner: Unsinn '") + input + QStringLiteral("' lieferte ein Ergebnis"));
}

void wordSearchPredicatesCompile(Context& c, Run&) {
    // From one word to four, with one and two possible extensions, a leading dot and a double
    // space, because each shape can lead to a differently built predicate.
    for (const QString& query :
         {QStringLiteral("versamm"), QStringLiteral("versamm pdf"), QStringLiteral("versamm pdf docx"),
          QStringLiteral("rechnung 2026 pdf"), QStringLiteral(".pdf"), QStringLiteral("a b c d"),
          QStringLiteral("versamm  pdf")}) {
        const auto predicate = QueryTerms(query).predicate(false);
        if (!predicate) {
            c.fail(QStringLiteral("Mehrwortsuche: '") + query + QStringLiteral("' ergab gar kein Praedikat"));
            // Without a predicate there is nothing to hand over; the other samples are still
            // checked.
            continue;
        }
        if (const auto refused = handToIndex(c, *predicate))
            c.fail(QStringLiteral("Mehrwortsuche: der Dateiindex nimmt das Praedikat fuer '") + query +
                   QStringLiteral("' nicht an — ") + *refused);
    }
}

void wordsAndExtensionsSplit(Context& c, Run&) {
    // The extension stands between two words on purpose: it has to be taken out while the words
    // keep their order. The year stays a word and does not become a date.
    const QueryTerms terms(QStringLiteral("versamm pdf 2026"));
    if (terms.words != QStringList{QStringLiteral("versamm"), QStringLiteral("2026")} ||
        terms.extensions != QStringList{QStringLiteral("pdf")})
        c.fail(QStringLiteral("Mehrwortsuche: 'versamm pdf 2026' zerlegt zu Woertern ") +
               listText(terms.words) + QStringLiteral(", ") + QStringLiteral("Endungen ") +
               listText(terms.extensions) + QStringLiteral(" — erwartet [versamm, 2026] / [pdf]"));
}

void bareExtensionIsAWord(Context& c, Run&) {
    // The same "pdf" that is an extension beside other words in group 6 has to remain a word when
    // it stands alone.
    if (!QueryTerms(QStringLiteral("pdf")).extensions.isEmpty())
        c.fail(QStringLiteral("Mehrwortsuche: 'pdf' allein wurde als Endungsfilter gelesen"));
}

void dateFilterTokensRecognised(Context& c, Run&) {
    // Here parse() must refuse each token. Bare numbers such as 2024, 007 or 12 can be part of a
    // file name and may not turn into a period of time.
    for (const QString& token : {QStringLiteral("2024"), QStringLiteral("rechnung"), QStringLiteral("pdf"),
                                 QStringLiteral("007"), QStringLiteral("12")})
        if (DateFilter::parse(token))
            c.fail(QStringLiteral("Datumsfilter: '") + token +
                   QStringLiteral("' wurde faelschlich als Datum gelesen"));
}

void dateRangeTokensRecognised(Context& c, Run&) {
    // The opposite of group 8: closed and half-open ranges, ages and a single day must be read as
    // dates. Only the recognition counts here; the bounds are looked at in groups 10 and 11.
    for (const QString& token : {QStringLiteral("2024..2025-08"), QStringLiteral("2024.."),
                                 QStringLiteral("..2025-08"), QStringLiteral(">3j"), QStringLiteral("<2j"),
                                 QStringLiteral("2024-07-15"), QStringLiteral(">6m"), QStringLiteral("<30t")})
        if (!DateFilter::parse(token))
            c.fail(QStringLiteral("Datumsfilter: '") + token + QStringLiteral("' wurde NICHT erkannt"));
}

void olderAndNewerBoundTheRightSide(Context& c, Run&) {
    // "Older than" may set only the upper bound: for >3j there is an end and no beginning. A token
    // that is not parsed at all is passed over here, since group 9 already reports it.
    if (const auto older = DateFilter::parse(QStringLiteral(">3j")); older && (older->from || !older->to))
        c.fail(QStringLiteral("Datumsfilter: '>3j' (aelter als) begrenzt die falsche Seite"));
    // The mirror case: <2j needs a beginning and no end.
    if (const auto newer = DateFilter::parse(QStringLiteral("<2j")); newer && (newer->to || !newer->from))
        c.fail(QStringLiteral("Datumsfilter: '<2j' (nicht aelter als) begrenzt die falsche Seite"));
}

void dateRangeIsComplete(Context& c, Run&) {
    const auto range = DateFilter::parse(QStringLiteral("2024..2025-08"));
    // Both bounds are dereferenced below, so the check ends here when one is missing.
    if (!range || !range->from || !range->to) {
        c.fail(QStringLiteral("Datumsfilter: '2024..2025-08' lieferte keinen vollstaendigen Bereich"));
        return;
    }
    // Compared in local time. At one hour ahead of UTC, midnight on 1 January 2024 is still 31
    // December 2023 in UTC, and the year would look wrong.
    const QDate from = range->from->toLocalTime().date();
    const QDate to = range->to->toLocalTime().date();
    if (from.year() != 2024 || from.month() != 1)
        c.fail(QStringLiteral("Datumsfilter: '2024..' beginnt nicht im Januar 2024"));
    // The upper bound itself has to lie in August. An end given as 1 September, 0:00, would fail
    // here.
    if (to.year() != 2025 || to.month() != 8)
        c.fail(QStringLiteral("Datumsfilter: '..2025-08' endet nicht im August 2025"));
}

void bareDayMatchesDayOrName(Context& c, Run&) {
    const QueryTerms terms(QStringLiteral("2017-03-16"));
    // A single day must land in dayTokens alone. As a word it could match only names, and as a
    // date only time stamps.
    if (terms.dayTokens != QStringList{QStringLiteral("2017-03-16")} || !terms.dates.isEmpty() ||
        !terms.words.isEmpty())
        c.fail(QStringLiteral("Datumsfilter: '2017-03-16' wurde nicht als Tag-ODER-Name gelesen ") +
               QStringLiteral("(Woerter ") + listText(terms.words) + QStringLiteral(", Tage ") +
               listText(terms.dayTokens) + QStringLiteral(")"));
    // A missing score means that the file is no match, which would hide a file carrying the day in
    // its name.
    if (!terms.score(QStringLiteral("2017-03-16 sorvik bau, dokumentationsunterlagen talbrunn.pdf")))
        c.fail(QStringLiteral("Datumsfilter: Datei mit dem Datum IM NAMEN wurde nicht bewertet"));
    const auto inName = terms.score(QStringLiteral("2017-03-16 sorvik bau.pdf"));
    const auto byDate = terms.score(QStringLiteral("irgendein-protokoll.txt"));
    // Needs both scores; without one of them there is no order to check. Equal scores fail as
    // well, because the hit in the name has to come first.
    if (inName && byDate && *byDate >= *inName)
        c.fail(QStringLiteral("Datumsfilter: Treffer im Namen (") + SelfCheck::wholeNumber(*inName) +
               QStringLiteral(") rangiert nicht ") +
               QStringLiteral("vor einem reinen Zeitstempel-Treffer (") + SelfCheck::wholeNumber(*byDate) +
               QStringLiteral(")"));
    const auto predicate = terms.predicate(false);
    if (!predicate) {
        c.fail(QStringLiteral("Datumsfilter: '2017-03-16' ergab gar kein Praedikat"));
        return;
    }
    const QString text = predicate->formatText();
    // The predicate must ask for the name and for the modification date. With one of them missing,
    // one of the two kinds of hits would not be found.
    if (!text.contains(QStringLiteral("kMDItemFSName")) ||
        !text.contains(QStringLiteral("kMDItemContentModificationDate")))
        c.fail(QStringLiteral("Datumsfilter: '2017-03-16' fragt nicht beides ab — ") + text);
    if (const auto refused = handToIndex(c, *predicate))
        c.fail(
            QStringLiteral("Datumsfilter: der Dateiindex nimmt das Praedikat fuer '2017-03-16' nicht an — ") +
            *refused);
}

void markedRangeIsNoNamePart(Context& c, Run&) {
    // The same day as in group 12, but written as a range. The two dots mark it as a period, so it
    // must not be looked for in names.
    if (!QueryTerms(QStringLiteral("2017-03-16..2017-03-16")).dayTokens.isEmpty())
        c.fail(QStringLiteral("Datumsfilter: markierter Bereich wurde als Namensteil gelesen"));
}

void combinedQuerySplits(Context& c, Run&) {
    const QueryTerms terms(QStringLiteral("rechnung pdf 2024..2025-08"));
    // One query with all three kinds of parts, none of which may end up in the list of another.
    // For the date only its presence counts; the bounds of this range are checked in group 11.
    if (terms.words != QStringList{QStringLiteral("rechnung")} ||
        terms.extensions != QStringList{QStringLiteral("pdf")} || terms.dates.isEmpty())
        c.fail(QStringLiteral("Datumsfilter: kombinierte Abfrage falsch zerlegt ") +
               QStringLiteral("(Woerter ") + listText(terms.words) + QStringLiteral(", Endungen ") +
               listText(terms.extensions) + QStringLiteral(", Zeitraum ") +
               (terms.dates.isEmpty() ? QStringLiteral("leer") : QStringLiteral("gesetzt")) +
               QStringLiteral(")"));
    if (const auto predicate = terms.predicate(false)) {
        // The parts may be fine one by one and still be refused in combination, so the whole
        // predicate is handed over.
        if (const auto refused = handToIndex(c, *predicate))
            c.fail(QStringLiteral("Datumsfilter: der Dateiindex nimmt das Praedikat der kombinierten ") +
                   QStringLiteral("Abfrage nicht an — ") + *refused);
    } else {
        c.fail(QStringLiteral("Datumsfilter: kombinierte Abfrage ergab kein Praedikat"));
    }
}

void folderPatternLeavesTheWords(Context& c, Run&) {
    const QueryTerms terms(QStringLiteral("vertrag vorlagen/"));
    // The slash at the end makes "vorlagen/" a folder pattern. If it stayed among the words, files
    // would also need it in their own name.
    if (terms.words != QStringList{QStringLiteral("vertrag")})
        c.fail(QStringLiteral("Ordnerfilter: 'vertrag vorlagen/' liess die Woerter ") +
               listText(terms.words) + QStringLiteral(" uebrig ") +
               QStringLiteral("— der Pfad gehoert nicht in die Namenssuche"));
    // Expected is one pattern with one component, without the slash.
    if (terms.paths.patterns != QList<QStringList>{{QStringLiteral("vorlagen")}})
        c.fail(QStringLiteral("Ordnerfilter: 'vorlagen/' wurde zu ") +
               SelfCheck::nestedListText(terms.paths.patterns) + QStringLiteral(" zerlegt"));
}

void nestedFolderPatternSplits(Context& c, Run&) {
    // Two components of a single pattern, not two patterns: the outer list has one entry, the
    // inner one has two.
    if (QueryTerms(QStringLiteral("lumenwerk/vorlagen/")).paths.patterns !=
        QList<QStringList>{{QStringLiteral("lumenwerk"), QStringLiteral("vorlagen")}})
        c.fail(QStringLiteral("Ordnerfilter: mehrstufiger Teilpfad falsch zerlegt"));
    // The counterpart: without a slash the word must not narrow the search to folders.
    if (!QueryTerms(QStringLiteral("vorlagen")).paths.isEmpty())
        c.fail(QStringLiteral("Ordnerfilter: 'vorlagen' ohne Schraegstrich wurde als Ordner gelesen"));
}

void folderPatternMatchesWholeComponents(Context& c, Run& run) {
    const auto& accepts = run.seams.folderAccepts;
    struct Row {
        const char* pattern;
        const char* folder;
        bool accepted;
    };
    // The rows fix three rules. Case does not matter. A plain pattern has to match the end of the
    // folder name, so "n" fits "Vorlagen" but "a" does not, and "Vorlagen_Backup" is refused. With
    // a star at the end it has to match the beginning, so "Vorlagen_Backup" fits and
    // "korTallyVorlagen" does not.
    static const Row rows[] = {
        {"lumenwerk", "kor - lumenwerk", true},
        {"vorlagen", "Vorlagen", true},
        {"vorlagen", "korTallyVorlagen", true},
        {"vorlagen", "Vorlagen_Backup", false},
        {"a", "Vorlagen", false},
        {"n", "Vorlagen", true},
        {"vorlagen*", "Vorlagen aktiv", true},
        {"vorlagen*", "Vorlagen_Backup", true},
        {"vorlagen*", "korTallyVorlagen", false},
        {"vorlagen", "Rechnungen", false},
    };
    for (const Row& row : rows) {
        const QString pattern = QString::fromUtf8(row.pattern);
        const QString folder = QString::fromUtf8(row.folder);
        // The parent path is the same for all rows, so the differences come from the last
        // component alone.
        const bool accepted = accepts({pattern}, QStringLiteral("/home/someone/") + folder);
        // Fails in both directions, for a folder wrongly accepted and for one wrongly refused.
        if (accepted != row.accepted)
            c.fail(QStringLiteral("Ordnerfilter: '") + pattern + QStringLiteral("/' auf Ordner '") + folder +
                   QStringLiteral("' ergab ") +
                   (accepted ? QStringLiteral("Treffer") : QStringLiteral("kein Treffer")) +
                   QStringLiteral(" — erwartet war das Gegenteil"));
    }
}

void statusLineNamesTheFolder(Context& c, Run&) {
    // The query also has a word, so the folder must be named beside it and not just when it stands
    // alone.
    const QString explanation = QueryTerms(QStringLiteral("vertrag vorlagen/")).explanation();
    if (!explanation.contains(QStringLiteral("in vorlagen/")))
        c.fail(QStringLiteral("Ordnerfilter: die Statuszeile sagt \"") + explanation +
               QStringLiteral("\" — ") + QStringLiteral("der Ordner muss darin vorkommen"));
}

void nestedScopesMerge(Context& c, Run&) {
    // /a already covers /a/b and /a/b/c, so /a and /x remain. The limit of 10 is out of reach and
    // the scores are all equal, which leaves the merging as the only thing under check.
    const QStringList merged = PathFilter::prune(
        {QStringLiteral("/a/b/c"), QStringLiteral("/a"), QStringLiteral("/a/b"), QStringLiteral("/x")}, 10,
        [](const QString&) { return 0.0; });
    // Sorted for the comparison, because the order in which prune() returns the folders is not
    // part of this rule.
    QStringList sorted = merged;
    sorted.sort();
    if (sorted != QStringList{QStringLiteral("/a"), QStringLiteral("/x")})
        c.fail(QStringLiteral("Ordnerfilter: verschachtelte Scopes nicht zusammengefasst — ") +
               listText(merged));
    const QString workFolder = QStringLiteral("/home/x/Documents/kor/Vorlagen");
    // Only one folder may stay. The work folder scores 300 and the others -150, and it stands
    // second in the list, so a cut that simply keeps the first entry is noticed.
    const QStringList capped = PathFilter::prune(
        {QStringLiteral("/media/extern/kram"), workFolder, QStringLiteral("/opt/a")}, 1,
        [](const QString& path) { return path.contains(QStringLiteral("/Documents/")) ? 300.0 : -150.0; });
    if (capped != QStringList{workFolder})
        c.fail(QStringLiteral("Ordnerfilter: der Deckel behielt ") + listText(capped) +
               QStringLiteral(" statt des Arbeitsordners"));
}

void folderFilterCounterCheck(Context& c, Run&) {
    // The counter-check looks for applications; an index that holds no application folder has none to
    // find, so it cannot tell anything (and group 21 is skipped with it).
    if (SelfCheck::indexedFolders(c.environment, c.environment.applicationFolders).isEmpty() &&
        c.environment.indexRoots) {
        c.warn(
            QStringLiteral("Ordnerfilter: die Gegenprobe wurde uebersprungen — ") +
            SelfCheck::outsideTheIndex(c.environment, QStringLiteral("keinen Programmordner. ")) +
            QStringLiteral("Der Schutz vor einem leeren searchScopes bleibt bei diesem Start ungeprueft."));
        // counterCheck stays unset on this path as on the other early returns, and that is what
        // makes group 21 step aside.
        return;
    }
    // On the index's first build an empty answer may only mean that the application folders have not
    // been reached yet; they come first, so asking again until the wait is over settles it.
    const QDateTime deadline =
        QDateTime::currentDateTimeUtc().addMSecs(static_cast<qint64>(c.environment.waitSeconds * 1000));
    std::optional<int> count;
    while (true) {
        const auto building = [&c] { return c.environment.indexBuilding && c.environment.indexBuilding(); };
        // Asked before the query and again after it. If the build ends while the query runs, the
        // empty answer may still come from the unfinished index, so it is not taken as final.
        const bool wasBuilding = building();
        const double before = QDateTime::currentDateTimeUtc().msecsTo(deadline) / 1000.0;
        // The query gets the time left until the deadline, but at least 0.05 s, so that it is
        // never started with no time or a negative one.
        count = liveCount(c, Predicate::contentType(QStringLiteral("com.apple.application-bundle")),
                          std::max(before, 0.05));
        // Three ways out: no answer, a hit, or an empty answer from an index that was building
        // neither before nor after the query. In the remaining case the question is asked again.
        if (!count || *count > 0 || !(wasBuilding || building())) break;
        const double left = QDateTime::currentDateTimeUtc().msecsTo(deadline) / 1000.0;
        // The time is up, and the last count of 0 stands and is judged below.
        if (left <= 0) break;
        // Pauses up to half a second before the next question, cut to the time left: with 0.2 s to
        // go it waits 0.2 s.
        Dispatch::pumpExcludingUserInput(std::min(left, 0.5), 0.05, nullptr);
    }
    // No answer says nothing about the rule itself, hence a warning and not a failure.
    if (!count) {
        c.warn(QStringLiteral(
            "Ordnerfilter: der Dateiindex hat die Gegenprobe nicht rechtzeitig beantwortet — der "
            "Schutz vor einem leeren searchScopes bleibt bei diesem Start ungeprueft."));
        return;
    }
    // An empty scope list is meant to search everything. If it finds nothing, a later 0 for a
    // nonsense folder would prove nothing either.
    if (*count == 0) {
        c.fail(QStringLiteral("Ordnerfilter: die Gegenprobe misslang — ein LEERER searchScopes lieferte ") +
               QString::number(*count) +
               QStringLiteral(" Treffer. Damit ist der Schutz darunter unbelegt, ") +
               QStringLiteral("nicht bestanden."));
        return;
    }
    // The only place where the count is set, and it is above 0 here.
    c.counterCheck = *count;
}

void nonsenseFolderFindsNothing(Context& c, Run& run) {
    const auto& folderPredicate = run.seams.folderPredicate;
    // A 0 for the nonsense folder means something only if the same kind of query is known to find
    // things.
    if (!c.counterCheck || *c.counterCheck <= 0) return;
    PathFilter nonsense;
    nonsense.patterns = {{QStringLiteral("kein-ordner-heisst-so-xyzzy")}};
    const auto predicate = folderPredicate(nonsense);
    // Without a predicate no query can be made, and the case of a folder that does not exist would
    // go unchecked, so this counts as a failure.
    if (!predicate) {
        c.fail(QStringLiteral("Ordnerfilter: das Unsinnsmuster ergab gar kein Praedikat — ") +
               QStringLiteral("der Nullfall ist damit nicht geprueft"));
        return;
    }
    // Has the full waiting time for itself, independent of what group 20 used up. With the default
    // of 30 s both together can block for about a minute.
    const auto count = liveCount(c, *predicate, c.environment.waitSeconds);
    if (!count)
        c.warn(QStringLiteral(
            "Ordnerfilter: der Dateiindex hat das Unsinnsmuster nicht rechtzeitig beantwortet."));
    else if (*count > 0)
        c.fail(QStringLiteral("Ordnerfilter: das Unsinnsmuster fand ") + QString::number(*count) +
               QStringLiteral(" Ordner — ") + QStringLiteral("der Nullfall ist damit nicht geprueft"));
}

void clipboardHonoursMarkers(Context& c, Run& run) {
    const auto& shouldRecord = run.seams.shouldRecord;
    // One marker at a time and no application, so that each has to be enough by itself.
    for (const QString& type : ClipboardHistory::excludedTypes())
        if (shouldRecord({type}, std::nullopt))
            c.fail(QStringLiteral("Zwischenablage: Marker '") + type +
                   QStringLiteral("' wurde NICHT beachtet"));
    // The other way round: no content type at all, so the application alone must prevent the
    // recording.
    for (const QString& app : ClipboardHistory::excludedApps() + ClipboardHistory::excludedLinuxApps())
        if (shouldRecord({}, app))
            c.fail(QStringLiteral("Zwischenablage: Inhalt aus '") + app +
                   QStringLiteral("' waere aufgezeichnet worden"));
    // The counter-check to both loops: a rule that refuses everything would pass them, but it
    // fails on plain text from an ordinary editor.
    if (!shouldRecord({QStringLiteral("text/plain")}, QStringLiteral("org.gnome.TextEditor.desktop")))
        c.fail(QStringLiteral(
            "Zwischenablage: normaler Text wird nicht aufgezeichnet — der Ausschluss ist zu scharf "
            "und die Funktion damit tot"));
}

// The groups in run order, each with its number in the report and the check that carries it out.
struct NamedCheck {
    // Passed on to the group for identification; the order of the run comes from the position in
    // the table, not from this number.
    int number;
    void (*check)(Context&, Run&);
};
// Group 20 has to stay ahead of group 21, which reads the count it leaves behind.
const NamedCheck checks[] = {
    {1, calculatorRefusesCode},
    {2, calculatorResults},
    {3, calculatorWaitsForIncompleteInput},
    {4, calculatorRefusesNonsense},
    {5, wordSearchPredicatesCompile},
    {6, wordsAndExtensionsSplit},
    {7, bareExtensionIsAWord},
    {8, dateFilterTokensRecognised},
    {9, dateRangeTokensRecognised},
    {10, olderAndNewerBoundTheRightSide},
    {11, dateRangeIsComplete},
    {12, bareDayMatchesDayOrName},
    {13, markedRangeIsNoNamePart},
    {14, combinedQuerySplits},
    {15, folderPatternLeavesTheWords},
    {16, nestedFolderPatternSplits},
    {17, folderPatternMatchesWholeComponents},
    {18, statusLineNamesTheFolder},
    {19, nestedScopesMerge},
    {20, folderFilterCounterCheck},
    {21, nonsenseFolderFindsNothing},
    {22, clipboardHonoursMarkers},
};

} // namespace

QList<SelfCheck::Group> groups(Seams seams) {
    // The names in the text stand in the same order as the functions after it; a new rule has to
    // be added in both places.
    ServiceSet::require("SelfCheckQueries", "evaluate folderAccepts shouldRecord folderPredicate",
                        seams.evaluate, seams.folderAccepts, seams.shouldRecord, seams.folderPredicate);
    // Held jointly by the closures below, so the rules live as long as any of the returned groups
    // does.
    const auto run = std::make_shared<Run>(Run{std::move(seams)});
    QList<SelfCheck::Group> list;
    for (const NamedCheck& named : checks)
        list << SelfCheck::Group{named.number, [run, check = named.check](Context& c) { check(c, *run); }};
    return list;
}

} // namespace SelfCheckQueries
