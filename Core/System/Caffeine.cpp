/*
 * Keeps the computer, and if wanted the screen, awake until a chosen end or without end. Typed
 * text becomes an Intent in parse(), apply() turns that into hold() or stop(), and restore()
 * resumes a saved hold at a later start. These act on one process-wide State, which pairs the end
 * with the handle from the power inhibitor. A timer compares the end with the wall clock and calls
 * stop() once it is reached. The text functions only read that state. Only the clock slot has a
 * lock, so the other calls belong on one thread.
 */
#include "Core/System/Caffeine.h"

#include "Core/DecimalParser.h"
#include "Core/Text.h"
#include "Platform/LazyService.h"
#include "Platform/Storage/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>

namespace Caffeine {

namespace {

// The texts of keep-awake, all in one place.
const QString displayAssertionName = QStringLiteral("Tastlin: wach halten");
const QString systemAssertionName = QStringLiteral("Tastlin: wach halten, Bildschirm darf schlafen");
const QString refusedOpen = QStringLiteral("Das System hat das Wachhalten abgelehnt (");
// Built from refusedOpen and therefore has to stay below it: constants of one file are initialised
// in the order they are defined.
const QString refusedPrefix = refusedOpen + QStringLiteral("Code ");
const QString refusedSuffix = QStringLiteral(").");
// The reasons the desktop gives, in place of a code, between the same parentheses.
const QString noServiceAnswers = QStringLiteral("keiner der gefragten Dienste antwortet: ");
const QString serviceRefuses = QStringLiteral(" verweigert es");
const QString serviceFails = QStringLiteral(" meldet einen Fehler");
const QString tomorrowPrefix = QStringLiteral("morgen ");
const QString minutesUnit = QStringLiteral(" Min");
const QString hoursUnit = QStringLiteral(" Std");
const QString asleepState = QStringLiteral("Schläft normal");
const QString endlessState = QStringLiteral("Wach ohne Ende");
const QString untilPrefix = QStringLiteral("Wach bis ");
const QString systemSuffix = QStringLiteral(", Bildschirm darf schlafen");
const QString endlessBadge = QStringLiteral("∞");
const QString systemBadgeSuffix = QStringLiteral(" ☾");
const QString unavailableTitle = QStringLiteral("Wach halten geht gerade nicht");
const QString replacesSuffix = QStringLiteral(" — ersetzt die laufende Zeit");
const QString activates = QStringLiteral(" · Enter aktiviert");
const QString invalidHelp =
    QStringLiteral("Minuten (30) oder Uhrzeit (14:00) · + ohne Ende · * Bildschirm darf "
                   "schlafen · − aus · leer = umschalten");
const QString switchesOff = QStringLiteral("Enter schaltet ab");
const QString holdTitle = QStringLiteral("Wach halten");
const QString holdSubtitle = QStringLiteral("Schläft normal · Enter hält wach — ohne Ende");
const QString endlessActivates = QStringLiteral("Enter aktiviert — der Bildschirm bleibt an");
const QString endlessSwitches = QStringLiteral("Enter stellt um — der Bildschirm bleibt dann an");
const QString alreadyRunning = QStringLiteral("Läuft schon");
const QString liftsEnd = QStringLiteral("Enter hebt die Befristung auf");
const QString endlessSystemTitle = QStringLiteral("Wach ohne Ende, Bildschirm darf schlafen");
const QString endlessSystemActivates =
    QStringLiteral("Enter aktiviert — aus geht der Bildschirm nach der Zeit aus den Systemeinstellungen");
const QString endlessSystemSwitches =
    QStringLiteral("Enter stellt um — der Bildschirm darf dann schlafen, der Computer bleibt wach");
const QString offTitle = QStringLiteral("Schlaf wieder erlauben");
const QString alreadyOff = QStringLiteral("Ist schon aus");

// The saved form is a map of two strings under this key, for example kind "display" and until
// "1700000000.0". Changing one of these texts makes holds saved earlier unreadable or changes
// their meaning.
const QString defaultsKey = QStringLiteral("caffeine");
const QString kindKey = QStringLiteral("kind");
const QString untilKey = QStringLiteral("until");
// Stands for distantFuture in the saved map, so an endless hold never depends on a number
// surviving the round trip.
const QString endlessValue = QStringLiteral("endless");
const QString displayValue = QStringLiteral("display");
const QString systemValue = QStringLiteral("system");

// QTimer takes an int of milliseconds (about 24 days). The end is re-checked against the wall clock at
// least this often, which also catches a suspend: the timer's clock stands still while the machine sleeps.
constexpr int endTimerChunkMs = 60'000;

// Between calls, until has a value exactly when assertion is non-zero. An until equal to
// distantFuture means no end, and no timer is armed for it. kind keeps its last value after a hold
// ends; lastError is set by a refused hold and cleared by the next attempt.
struct State {
    std::optional<double> until;
    Kind kind = Kind::display;
    std::uint32_t assertion = 0;
    // The timer is a child of the application object and is deleted with it; the QPointer then
    // reads as null instead of dangling.
    QPointer<QTimer> timer;
    std::optional<QString> lastError;
    std::function<void()> onChange;
    LazyService<PowerInhibitor> inhibitor{PowerInhibitor::makeDefault};
};

// Never destroyed: nothing is released at exit (the desktop drops our holds with the process), and the
// bus connections inside the inhibitor must not be torn down after the application object.
State& state() {
    static State& s = *new State;
    return s;
}

std::mutex clockLock;
// A static inside a function exists from its first use, so the slot can be reached whatever the
// initialisation order.
std::shared_ptr<Clock>& clockSlot() {
    static std::shared_ptr<Clock> clock;
    return clock;
}

// Seconds since 1970. The pointer is copied under the lock and the clock is asked outside it: a
// replaced clock stays alive until its call returns, and a clock that itself calls setClock()
// cannot deadlock. An empty slot means the system clock.
double now() {
    std::shared_ptr<Clock> clock;
    {
        std::lock_guard guard(clockLock);
        clock = clockSlot();
    }
    return (clock ? clock : Clock::system())->now();
}

PowerInhibitor& inhibitor() {
    return state().inhibitor.get();
}

// Calls the listener even when the end keeps its value, because the kind or the error may have
// changed. Callers update those and the handle first, since the listener may read them.
void setUntil(std::optional<double> until) {
    auto& s = state();
    s.until = until;
    if (s.onChange) s.onChange();
}

QDateTime localDateTime(double time) {
    // The clamp keeps huge or infinite times within what the cast to qint64 can hold. Rounding
    // down keeps a time in its own minute: 59.9996 s becomes 59,999 ms and not the next full
    // minute.
    const double clamped = std::clamp(time, -distantFuture, distantFuture);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(clamped * 1000.0)), Qt::LocalTime);
}

// The end of a hold that starts now and lasts that long, cut at the distant future.
double endAfter(double seconds) {
    // Yields exactly distantFuture when the sum is too large, so an enormous number of minutes
    // turns into an endless hold: the other functions recognise that by comparing for equality.
    return std::min(now() + seconds, distantFuture);
}

int offsetAt(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).offsetFromUtc();
}

// The moment the local clock shows that date and time. Qt 6.4 resolves neither a skipped nor a repeated
// wall time reliably, so it is done here: the offsets in force some hours before and after are the only
// candidates; a wall time matched by none lies in a gap.
qint64 localMoment(QDate date, int hour, int minute) {
    // The wanted date and time read as if the zone were UTC. For the real moment, wall = moment +
    // offset holds, so 14:00 in a zone two hours ahead is wall - 7200.
    const qint64 wall = QDateTime(date, QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
    constexpr qint64 span = 16 * 3600; // wider than any zone's offset from UTC
    std::optional<qint64> first;
    // A candidate counts only if its own offset is the one it was computed with. For 02:30 on the
    // night Central Europe leaves summer time, both 7200 and 3600 pass, and the smaller result,
    // wall - 7200, is the first of the two occurrences.
    for (const int offset : {offsetAt(wall - span), offsetAt(wall + span)}) {
        const qint64 candidate = wall - offset;
        if (offsetAt(candidate) == offset && (!first || candidate < *first)) first = candidate;
    }
    if (first) return *first;
    // In a gap: the first moment whose wall time lies beyond the wanted one, where the clock jumps.
    qint64 low = wall - span;
    qint64 high = wall + span;
    // Bisection: the local clock at low is not past the wanted time, at high it is; span exceeds
    // every offset, so the start values satisfy this. For 02:30 on the night Central Europe enters
    // summer time, it closes in on 01:00 UTC, when the clock jumps to 03:00.
    while (high - low > 1) {
        const qint64 middle = low + (high - low) / 2;
        if (middle + offsetAt(middle) > wall)
            high = middle;
        else
            low = middle;
    }
    return high;
}

// Empty for text that is no integer and for values outside 0 to highest, so clockTime() can narrow
// the result to int without loss.
std::optional<std::int64_t> boundedInteger(QStringView text, std::int64_t highest) {
    const auto value = DecimalParser::parseInt64(text);
    if (!value || *value < 0 || *value > highest) return std::nullopt;
    return value;
}

// Seconds since 1970 as the shortest decimal text with a fractional part ("1700000000.0"); the locale
// plays no part.
QString decimalText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // Text that does not fit is saved as "0.0", an end in 1970 that restore() treats as past and
    // removes.
    if (error != std::errc()) return QStringLiteral("0.0");
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(end - buffer));
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

// A stored end time: a finite decimal number and nothing else (no blanks, no "inf", no "nan").
std::optional<double> readDecimal(const QString& text) {
    const QByteArray ascii = text.toLatin1();
    // toLatin1() puts '?' in place of characters it cannot represent, so finding one means the
    // text is no number.
    if (ascii.isEmpty() || text.size() != ascii.size() || ascii.contains('?')) return std::nullopt;
    const char* begin = ascii.constData();
    const char* end = begin + ascii.size();
    if (*begin == '+') ++begin; // as the C library's reader allows
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // from_chars stops at the first character that does not fit, so "1700000000.0x" is caught by
    // stop != end. It also reads "inf" and "nan", which isfinite() turns away.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

void store(double until, Kind kind) {
    QVariantMap stored;
    stored.insert(kindKey, kind == Kind::system ? systemValue : displayValue);
    stored.insert(untilKey, until == distantFuture ? endlessValue : decimalText(until));
    UserDefaults::setValue(defaultsKey, stored);
}

// Declared ahead because armEndTimer() connects the timer to it and it calls armEndTimer() in
// turn.
void endTimerFired();

// Waits for the rest of the hold or one chunk, whichever is shorter: with 90 s left the timer runs
// 60,000 ms, then 30,000 ms. An end already past gives 0 ms, so the hold ends from the event loop
// and not inside hold().
void armEndTimer() {
    auto& s = state();
    if (!s.until) return;
    if (!s.timer) {
        s.timer = new QTimer(QCoreApplication::instance());
        s.timer->setSingleShot(true);
        // Qt's default coarse timers may be off by 5 percent, which is up to 3 s on a full chunk.
        s.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(s.timer, &QTimer::timeout, [] { endTimerFired(); });
    }
    // Rounded up so that a fraction of a millisecond does not make the timer fire just before the
    // end.
    const double left = std::ceil((*s.until - now()) * 1000.0);
    s.timer->start(static_cast<int>(std::clamp(left, 0.0, static_cast<double>(endTimerChunkMs))));
}

// Ends the hold once the wall clock has reached its end; until then waits for the next chunk.
void endTimerFired() {
    auto& s = state();
    // A timeout can arrive without a limited hold, for example after a refused change of kind or
    // through fireEndTimerForTesting(); it must then change nothing.
    if (!s.until || *s.until == distantFuture) return;
    if (now() >= *s.until)
        stop();
    else
        armEndTimer();
}

void dropEndTimer() {
    if (auto& timer = state().timer) timer->stop();
}

PowerInhibitor::Kind inhibitorKind(Kind kind) {
    return kind == Kind::system ? PowerInhibitor::Kind::system : PowerInhibitor::Kind::display;
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The refusal in the desktop's terms where the inhibitor names them, else with its code.
QString refusalText(const PowerInhibitor::Acquired& acquired) {
    if (acquired.error == PowerInhibitor::unsupported && !acquired.unanswered.isEmpty())
        return refusedOpen + noServiceAnswers + acquired.unanswered.join(QStringLiteral(", ")) + refusedSuffix;
    if (acquired.error == PowerInhibitor::notPermitted && !acquired.refusedBy.isEmpty())
        return refusedOpen + acquired.refusedBy + serviceRefuses + refusedSuffix;
    if (acquired.error == PowerInhibitor::failed && !acquired.refusedBy.isEmpty())
        return refusedOpen + acquired.refusedBy + serviceFails + refusedSuffix;
    // hold() also counts a zero handle without an error as a refusal; -1 is shown then, since code
    // 0 would read as success.
    return refusedPrefix + QString::number(acquired.error != 0 ? acquired.error : -1) + refusedSuffix;
}

} // namespace

// The order decides: signs are looked at before numbers, so "+30" means endless and "-5" means
// off, whatever follows the sign. "30" is minutes, "14:00" a clock time. "0" is not a positive
// count and has no colon, so it ends as invalid.
Intent parse(const QString& text) {
    const QString trimmed = Text::trimBlanks(text);
    if (trimmed.isEmpty()) return Intent::toggle();
    const QChar first = trimmed.front();
    if (first == QLatin1Char('+')) return Intent::endless();
    if (first == QLatin1Char('*')) return Intent::endlessSystem();
    // U+2212 is the typographic minus sign, the one invalidHelp shows.
    if (first == QLatin1Char('-') || first == QChar(0x2212)) return Intent::off();
    if (const auto count = DecimalParser::parseInt64(trimmed); count && *count > 0)
        return Intent::minutes(*count);
    if (const auto time = clockTime(trimmed, now())) return Intent::until(*time);
    return Intent::invalid(trimmed);
}

// The next moment the local clock shows that time: at 15:00, "15:30" is today and "14:00"
// tomorrow. "9:5" is accepted as 09:05. Tomorrow is found by date and not by adding 86,400 s,
// because a day with a clock change lasts 23 or 25 hours.
std::optional<double> clockTime(const QString& text, double current) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].size() > 2) return std::nullopt;
    const auto hour = boundedInteger(parts[0], 23);
    const auto minute = boundedInteger(parts[1], 59);
    if (!hour || !minute) return std::nullopt;
    const QDate today = localDateTime(current).date();
    const auto moment = localMoment(today, static_cast<int>(*hour), static_cast<int>(*minute));
    if (static_cast<double>(moment) > current) return static_cast<double>(moment);
    // The same clock time on the next day (a time equal to now means tomorrow).
    return static_cast<double>(
        localMoment(today.addDays(1), static_cast<int>(*hour), static_cast<int>(*minute)));
}

// Minutes and clock times ask for Kind::display, so entering 30 while the screen may sleep changes
// the kind as well as the end.
void apply(const Intent& intent) {
    // A refusal stays until the next hold tries again (hold() clears it): switching off or a text that
    // asks for nothing leaves the system's answer standing, so the row keeps saying why it cannot hold.
    switch (intent.which()) {
    case Intent::Case::minutes:
        hold(endAfter(static_cast<double>(intent.minuteCount()) * 60.0), Kind::display);
        break;
    case Intent::Case::until:
        hold(std::min(intent.time(), distantFuture), Kind::display);
        break;
    case Intent::Case::invalid:
        break;
    case Intent::Case::toggle:
        if (isAwake())
            stop();
        else
            hold(distantFuture, Kind::display);
        break;
    case Intent::Case::endless:
        hold(distantFuture, Kind::display);
        break;
    case Intent::Case::endlessSystem:
        hold(distantFuture, Kind::system);
        break;
    case Intent::Case::off:
        stop();
        break;
    }
}

// Starts a hold or replaces the running one. With the same kind the existing handle is kept and
// only the end changes, so there is no gap in which the computer could fall asleep.
void hold(double until, Kind kind) {
    auto& s = state();
    s.lastError.reset();
    // A handle is tied to its kind, so a change needs a new one. The old one goes first; if the
    // new one is refused, nothing is held any more.
    if (s.assertion != 0 && s.kind != kind) {
        inhibitor().release(s.assertion);
        s.assertion = 0;
    }
    if (s.assertion == 0) {
        const auto acquired = inhibitor().acquire(
            inhibitorKind(kind), kind == Kind::system ? systemAssertionName : displayAssertionName);
        if (acquired.error != 0 || acquired.handle == 0) {
            // After a refusal the saved entry stays, so a later restore() tries again. A timer
            // left from the previous hold finds no end and does nothing.
            s.assertion = 0;
            s.lastError = refusalText(acquired);
            setUntil(std::nullopt);
            return;
        }
        s.assertion = acquired.handle;
    }
    // An endless hold arms no timer of its own, so the one from the previous hold has to be
    // stopped here.
    dropEndTimer();
    s.kind = kind;
    setUntil(until);
    if (until != distantFuture) armEndTimer();
    store(until, kind);
}

// May be called with nothing held: only the release is skipped, while the listener is still called
// and the saved entry removed.
void stop() {
    auto& s = state();
    dropEndTimer();
    if (s.assertion != 0) {
        inhibitor().release(s.assertion);
        s.assertion = 0;
    }
    setUntil(std::nullopt);
    UserDefaults::remove(defaultsKey);
}

// A value that is not a map of strings, or has no end, is ignored and left in place; an end that
// is unreadable or not after now is removed. A missing or unknown kind counts as display. A
// successful hold() saves the entry again.
void restore() {
    const QVariant stored = UserDefaults::value(defaultsKey);
    if (stored.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap entries = stored.toMap();
    if (entries.isEmpty()) return;
    for (const QVariant& value : entries)
        if (value.typeId() != QMetaType::QString) return;
    if (!entries.contains(untilKey)) return;
    const Kind kind = entries.value(kindKey).toString() == systemValue ? Kind::system : Kind::display;
    const QString until = entries.value(untilKey).toString();
    if (until == endlessValue) {
        hold(distantFuture, kind);
        return;
    }
    const auto end = readDecimal(until);
    if (!end || !(*end > now())) {
        UserDefaults::remove(defaultsKey);
        return;
    }
    hold(std::min(*end, distantFuture), kind);
}

bool isAwake() {
    return state().until.has_value();
}
std::optional<double> until() {
    return state().until;
}
// Tells something about the present only while isAwake(); afterwards it is the kind of the last
// hold.
Kind kind() {
    return state().kind;
}
std::uint32_t assertion() {
    return state().assertion;
}
std::optional<QString> lastError() {
    return state().lastError;
}
// There is one listener: a new one replaces the old, an empty function removes it. It hears of
// holds and stops, not of the timer's intermediate steps.
void setOnChange(std::function<void()> onChange) {
    state().onChange = std::move(onChange);
}

// The day is compared with the current one at each call, so "morgen 00:30" turns into "00:30"
// after midnight.
QString endLabel(double time) {
    const QDateTime end = localDateTime(time);
    const QString clock = twoDigits(end.time().hour()) + QLatin1Char(':') + twoDigits(end.time().minute());
    return end.date() == localDateTime(now()).date() ? clock : tomorrowPrefix + clock;
}

QString remaining(double time) {
    // Started minutes count in full: 61 s gives "2 Min", 90 minutes "1 Std 30 Min", 120 minutes "2
    // Std". A time already past still shows "1 Min", and the upper bound keeps the cast to an
    // integer defined.
    const double minutes = std::ceil((time - now()) / 60.0);
    const auto m = static_cast<std::int64_t>(std::clamp(minutes, 1.0, distantFuture));
    if (m < 60) return QString::number(m) + minutesUnit;
    QString text = QString::number(m / 60) + hoursUnit;
    if (m % 60 != 0) text += QLatin1Char(' ') + QString::number(m % 60) + minutesUnit;
    return text;
}

// At 14:05, a hold until 14:30 with the screen allowed to sleep reads "Wach bis 14:30 (noch 25
// Min), Bildschirm darf schlafen".
QString describeState() {
    const auto& s = state();
    if (!s.until) return asleepState;
    QString text = *s.until == distantFuture ? endlessState
                                             : untilPrefix + endLabel(*s.until) + QStringLiteral(" (noch ") +
                                                   remaining(*s.until) + QLatin1Char(')');
    if (s.kind == Kind::system) text += systemSuffix;
    return text;
}

// Empty when nothing is held, otherwise the short form, such as "14:30 ☾" or "∞".
std::optional<QString> badge() {
    const auto& s = state();
    if (!s.until) return std::nullopt;
    QString text = *s.until == distantFuture ? endlessBadge : endLabel(*s.until);
    if (s.kind == Kind::system) text += systemBadgeSuffix;
    return text;
}

// Describes what apply() would do with the intent, without doing it. A standing refusal replaces
// every row until the next hold() clears it.
Row row(const Intent& intent) {
    const auto& s = state();
    if (s.lastError) return {unavailableTitle, *s.lastError};
    const bool awake = isAwake();
    const QString suffix = awake ? replacesSuffix : QString();
    switch (intent.which()) {
    case Intent::Case::minutes: {
        const QString count = QString::number(intent.minuteCount());
        // The same sum as in apply(), taken from the time of this call, so the end shown moves on
        // while the row is being refreshed.
        const double end = endAfter(static_cast<double>(intent.minuteCount()) * 60.0);
        return {QStringLiteral("Wach für ") + count + QStringLiteral(" Minuten"),
                QStringLiteral("bis ") + endLabel(end) + activates + suffix};
    }
    case Intent::Case::until:
        return {untilPrefix + endLabel(intent.time()),
                QStringLiteral("noch ") + remaining(intent.time()) + activates + suffix};
    case Intent::Case::invalid:
        return {QStringLiteral("„") + intent.text() + QStringLiteral("“ verstehe ich nicht"), invalidHelp};
    case Intent::Case::toggle:
        return awake ? Row{describeState(), switchesOff} : Row{holdTitle, holdSubtitle};
    case Intent::Case::endless:
        if (!awake) return {endlessState, endlessActivates};
        if (s.kind == Kind::system) return {endlessState, endlessSwitches};
        // The end can be read here without a check, because the case without a hold has already
        // returned.
        return {endlessState, *s.until == distantFuture ? alreadyRunning : liftsEnd};
    case Intent::Case::endlessSystem:
        if (!awake) return {endlessSystemTitle, endlessSystemActivates};
        return {endlessSystemTitle, s.kind == Kind::system ? alreadyRunning : endlessSystemSwitches};
    case Intent::Case::off:
        return {offTitle, awake ? switchesOff : alreadyOff};
    }
    return {};
}

// A null pointer brings back the system clock.
void setClock(std::shared_ptr<Clock> clock) {
    std::lock_guard guard(clockLock);
    clockSlot() = std::move(clock);
}

// A handle in State was given out by the previous inhibitor, and later releases go to the new one,
// so the exchange belongs before a hold starts.
void setInhibitor(std::shared_ptr<PowerInhibitor> newInhibitor) {
    state().inhibitor.set(std::move(newInhibitor));
}

// Drops the handle without releasing it, does not tell the listener, and leaves the saved entry in
// UserDefaults; a test that needs those steps calls stop() first.
void resetForTesting() {
    auto& s = state();
    dropEndTimer();
    s.until.reset();
    s.kind = Kind::display;
    s.assertion = 0;
    s.lastError.reset();
    s.onChange = nullptr;
    s.inhibitor.set(nullptr);
    setClock(nullptr);
}

// The timer object outlives its hold and is reused, so its existence alone says nothing.
bool hasEndTimer() {
    const auto& timer = state().timer;
    return timer && timer->isActive();
}

// The current chunk in milliseconds, at most 60,000 however long the hold lasts, or -1 when no
// timer runs.
int endTimerIntervalForTesting() {
    return hasEndTimer() ? state().timer->interval() : -1;
}

// Runs the timeout step at once against the current clock, so a test can set a later clock instead
// of waiting.
void fireEndTimerForTesting() {
    endTimerFired();
}

} // namespace Caffeine
