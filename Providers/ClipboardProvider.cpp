/*
 * Lists the clipboard history, filtered by the typed text, as hits that put their entry back on
 * the clipboard. A search takes one snapshot of the history, filters it and builds a row per match
 * up to a limit. Without matches it delivers a single informational row instead. Scores fall from
 * row to row so that the order of the matches survives sorting by score.
 */
#include "Providers/ClipboardProvider.h"

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/SecureStore.h"
#include "Core/Search/RelativeDate.h"
#include "Core/Text.h"
#include "Platform/Clock.h"
#include "Platform/Desktop/DesktopIdLookup.h"

#include <QHash>
#include <QImage>

namespace {

// The provider's own texts.
const QString noKeyTitle = QStringLiteral("⚠︎ Verschlüsselung gerade nicht möglich");
const QString noKeySubtitle = QStringLiteral(
    "Der Schlüssel im Schlüsselbund ist nicht lesbar. Der Verlauf bleibt nur im Speicher und ist nach "
    "einem Neustart weg. Strg+L → neu einrichten.");
const QString emptyTitle = QStringLiteral("Noch nichts aufgezeichnet");
const QString emptySubtitle =
    QStringLiteral("Die Zwischenablage wird ab jetzt mitgeschrieben — kopier etwas.");
// %1 takes the typed text here and the size of the whole history in the subtitle below.
const QString noMatchTitle = QStringLiteral("Kein Eintrag passt zu „%1“");
const QString noMatchSubtitle = QStringLiteral("%1 Einträge vorhanden, keiner enthält den Text.");
const QString unknownSource = QStringLiteral("unbekannt");
const QString pin = QStringLiteral("📌  ");

// A row that only informs: its action is an empty function rather than none, so it can be called
// like that of other hits.
SearchHit infoRow(const QString& id, const QString& title, const QString& subtitle, double score) {
    SearchHit hit;
    hit.id = id;
    hit.title = title;
    hit.subtitle = subtitle;
    hit.score = score;
    hit.providerID = ProviderID::clipboard;
    hit.activate = [] {};
    return hit;
}

// One line: line breaks become blanks (a CR LF pair one blank), the ends are trimmed, then the cut.
QString oneLineTitle(const QString& text) {
    QString line = text;
    // Must come before the single replacements, which would turn the pair into two blanks.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return Text::cut(line.trimmed(), ClipboardProvider::titleLength);
}

const QString desktopSuffix = QStringLiteral(".desktop");

} // namespace

// Null arguments select the process-wide history, the system clock and the desktop entry names.
// The history is not owned and has to outlive the provider and its hits.
ClipboardProvider::ClipboardProvider(ClipboardHistory* history, std::shared_ptr<Clock> clock,
                                     ApplicationName applicationName)
    : history_(history ? history : &ClipboardHistory::shared()),
      clock_(clock ? std::move(clock) : Clock::system()),
      applicationName_(applicationName ? std::move(applicationName)
                                       : ApplicationName(&DesktopIdLookup::displayName)) {}

// The text plays no part, so an empty query lists the history too.
bool ClipboardProvider::canHandle(const QString&, QueryMode mode) const {
    return mode == QueryMode::clipboard || forcedOpen;
}

void ClipboardProvider::search(const QString& text, QueryMode, std::uint64_t token,
                               std::shared_ptr<ResultSink> sink) {
    // The history's published list and the store's flag; the list is one consistent moment.
    const ClipboardHistory::Snapshot entries = history_->snapshot();
    const bool noKey = SecureStore::unavailable();
    const QList<ClipEntry> matches = ClipboardHistory::search(*entries, text);

    QList<SearchHit> rows;
    // "Nothing recorded" and "nothing matches" are told apart by the snapshot, not by the matches.
    // Both rows share one id, and this branch returns before the key warning is added.
    if (matches.isEmpty()) {
        if (entries->isEmpty())
            rows.append(infoRow(QStringLiteral("clip:empty"), emptyTitle, emptySubtitle, 8000));
        else
            rows.append(infoRow(QStringLiteral("clip:empty"), noMatchTitle.arg(text),
                                noMatchSubtitle.arg(entries->size()), 8000));
        sink->deliver(rows, token, id());
        sink->finished(token, id());
        return;
    }

    // Up to 200 rows name a handful of applications; each is looked up once.
    QHash<QString, QString> sourceNames;
    // The cache lives for this search only, so a changed application name shows up at the next
    // one. Fallback names are cached too, which avoids repeating failed lookups.
    const auto sourceName = [&](const QString& desktopId) {
        const auto known = sourceNames.constFind(desktopId);
        if (known != sourceNames.constEnd()) return *known;
        // Without an installed entry the desktop id stands in, like a file name without its extension.
        const QString fallback = desktopId.endsWith(desktopSuffix) ? desktopId.chopped(desktopSuffix.size())
                                                                   : desktopId;
        // Without a display name, "editor.desktop" is shown as "editor".
        const QString name = applicationName_(desktopId).value_or(fallback);
        sourceNames.insert(desktopId, name);
        return name;
    };
    // 9000 keeps the warning above the entries, which start at 8000.
    if (noKey) rows.append(infoRow(QStringLiteral("clip:noKey"), noKeyTitle, noKeySubtitle, 9000));
    // Read once, so all rows measure their age from the same moment.
    const double now = clock_->now();
    const qsizetype count = std::min<qsizetype>(matches.size(), maxRows);
    for (qsizetype i = 0; i < count; ++i) {
        const ClipEntry& entry = matches.at(i);
        // entry.date counts from the 2001 reference; adding the offset puts it on the scale of
        // now.
        const QString relative = RelativeDate::german(entry.date + Clock::referenceDate2001, now);
        SearchHit hit;
        hit.id = entry.id();
        // A note takes precedence over the image label, and both over the source application.
        if (entry.note)
            hit.subtitle = *entry.note + QStringLiteral(" · ") + relative;
        else if (entry.isImage())
            hit.subtitle = QStringLiteral("Bildschirmfoto · ") + relative;
        else {
            const QString source = entry.sourceApp ? sourceName(*entry.sourceApp) : unknownSource;
            hit.subtitle = relative + QStringLiteral(" · aus ") + source;
        }
        // The pin is put in front after the cut, so it does not use up any of the title's length.
        hit.title = (entry.sticky ? pin : QString()) + oneLineTitle(entry.text);
        // Decoded only to test the data; an entry whose image cannot be read keeps its row without
        // this icon.
        if (entry.imagePNG && !QImage::fromData(*entry.imagePNG).isNull())
            hit.icon = HitIcon::image(*entry.imagePNG);
        // The first match gets 8000, the second 7999, and so on.
        hit.score = 8000.0 - static_cast<double>(i);
        hit.providerID = ProviderID::clipboard;
        // Copies the entry, since matches is gone by the time the hit is activated.
        hit.activate = [history = history_, entry] { history->putOnPasteboard(entry); };
        rows.append(std::move(hit));
    }
    sink->deliver(rows, token, id());
    sink->finished(token, id());
}
