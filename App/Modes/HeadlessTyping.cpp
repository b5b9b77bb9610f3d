/*
 * Replays a text as keystrokes against a search engine and prints what it publishes. run registers
 * this object as the engine's delegate, searches each longer prefix and turns the event loop
 * between keys. During those waits engineDidUpdate receives the lists, prints one line for each
 * and keeps the count that decides the exit status.
 */
#include "App/Modes/HeadlessTyping.h"

#include "Core/Text.h"
#include "Platform/Console.h"

namespace {

const QString headerStart = QStringLiteral("Tippe: \"");
const QString headerPause = QStringLiteral("\" (");
const QString headerEnd = QStringLiteral(" ms pro Taste)\n");
const QString typingDone = QStringLiteral("--- Eingabe fertig, warte auf ausstehende Wellen ---");
const QString finalStart = QStringLiteral("Endstand: ");
const QString finalEnd = QStringLiteral(" Treffer");
const QString noTitle = QStringLiteral("—");
constexpr int ruleLength = 60;

} // namespace

std::shared_ptr<HeadlessTyping> HeadlessTyping::make(HeadlessSetup setup) {
    return std::shared_ptr<HeadlessTyping>(new HeadlessTyping(std::move(setup)));
}

HeadlessTyping::HeadlessTyping(HeadlessSetup setup)
    : setup_(std::move(setup)), engine_(setup_.makeEngine()) {}

int HeadlessTyping::run(const QString& text, std::int64_t msPerKey) {
    // weak_from_this needs an owning shared_ptr, which does not exist yet in the constructor, so
    // the delegate is set here.
    engine_->setDelegate(weak_from_this());
    const QString rule(ruleLength, QLatin1Char('-'));
    setup_.out(headerStart + Console::escaped(text) + headerPause + QString::number(msPerKey) + headerEnd +
               rule);
    const qsizetype keys = Text::characterCount(text);
    for (qsizetype typed = 1; typed <= keys; ++typed) {
        // Without a forced mode the engine splits a typed prefix off, so "f " switches to files as in
        // the launcher.
        engine_->search(Text::characterPrefix(text, typed));
        // 120 ms become 0.12 s. The false keeps the typing pace even while the index is being
        // prepared; the final wait below does hold for it.
        setup_.waitFor(static_cast<double>(msPerKey) / 1000.0, 0.01, nullptr, false);
    }
    setup_.out(typingDone);
    setup_.waitFor(finalWaitSeconds, 0.01);
    setup_.out(rule);
    setup_.out(finalStart + QString::number(lastCount_) + finalEnd);
    return lastCount_ < 1 ? 1 : 0;
}

void HeadlessTyping::engineDidUpdate(const QList<SearchHit>& results, const std::optional<QString>&,
                                     bool isStale) {
    // A stale list is neither printed nor counted.
    if (isStale) return;
    lastCount_ = static_cast<int>(results.size());
    setup_.out(QString::asprintf("  %3d Treffer   oben: ", lastCount_) +
               (results.isEmpty() ? noTitle : Console::escaped(results.first().title)));
}
