#pragma once

#include "Platform/Clock.h"
#include "Platform/Session/PowerInhibitor.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Keep-awake: holds off screen blanking and idle suspend for some minutes, until a clock time or without
// end, and remembers the hold in the settings so a relaunch re-arms it.
// Threads: the state lives on the main thread; apply, hold, stop, restore, the end timer and onChange run
// there, and so must every reader of the state (isAwake, describeState, badge, row). parse and clockTime
// only read the clock and may run anywhere. Times are seconds since 1970 (UTC).
namespace Caffeine {

// What a hold keeps awake: the screen (and with it the system), or only the system.
enum class Kind { display, system };

// What a typed text asks for.
class Intent {
public:
    enum class Case { minutes, until, invalid, toggle, endless, endlessSystem, off };

    static Intent minutes(std::int64_t count) { return Intent(Case::minutes, count, 0, {}); }
    static Intent until(double time) { return Intent(Case::until, 0, time, {}); }
    static Intent invalid(QString text) { return Intent(Case::invalid, 0, 0, std::move(text)); }
    static Intent toggle() { return Intent(Case::toggle, 0, 0, {}); }
    static Intent endless() { return Intent(Case::endless, 0, 0, {}); }
    static Intent endlessSystem() { return Intent(Case::endlessSystem, 0, 0, {}); }
    static Intent off() { return Intent(Case::off, 0, 0, {}); }

    Case which() const { return case_; }
    std::int64_t minuteCount() const { return minutes_; } // minutes: above 0
    double time() const { return time_; }                 // until
    const QString& text() const { return text_; }         // invalid: the trimmed text

    bool operator==(const Intent& other) const = default;

private:
    Intent(Case which, std::int64_t minutes, double time, QString text)
        : case_(which), minutes_(minutes), time_(time), text_(std::move(text)) {}
    Case case_;
    std::int64_t minutes_;
    double time_;
    QString text_;
};

// The end of a hold without end. Later ends are cut to it, so a huge minute count cannot overflow.
inline constexpr double distantFuture = 64092211200.0; // 4001-01-01 00:00:00 UTC

Intent parse(const QString& text);
// The next moment after now at which the local clock shows the typed "H:MM"; none when the text is no
// such time. A time skipped by a clock change gives the moment the clock jumps past it; a time that
// occurs twice gives the first.
std::optional<double> clockTime(const QString& text, double now);

void apply(const Intent& intent);
// Holds until the given time (distantFuture: without end). A refused hold leaves lastError set.
void hold(double until, Kind kind);
void stop();
// Re-arms the hold stored by an earlier run; a stored hold that cannot be used is removed.
void restore();

bool isAwake();
std::optional<double> until();
Kind kind();
// The inhibitor's handle of the current hold; 0 when none is held.
std::uint32_t assertion();
std::optional<QString> lastError();
// Run on the main thread whenever the state changes; the launcher refreshes its badge with it.
void setOnChange(std::function<void()> onChange);

// One German line for the badge's tooltip and the row.
QString describeState();
// The panel's short badge; none when asleep.
std::optional<QString> badge();
struct Row {
    QString title;
    QString subtitle;
    bool operator==(const Row&) const = default;
};
Row row(const Intent& intent);
// "HH:mm", preceded by "morgen " when the time is not today.
QString endLabel(double time);
// The time left until then in whole minutes, rounded up: "5 Min", "2 Std", "2 Std 5 Min".
QString remaining(double time);

// Seams: the clock for "now" (any thread reads it) and the power inhibitor (made on first use otherwise).
void setClock(std::shared_ptr<Clock> clock);
void setInhibitor(std::shared_ptr<PowerInhibitor> inhibitor);
// Forgets the state without releasing or storing anything; clock and inhibitor go back to the defaults.
void resetForTesting();
bool hasEndTimer();
// The interval the end timer is armed with, in milliseconds; -1 when it is not armed.
int endTimerIntervalForTesting();
// What the end timer does when it fires.
void fireEndTimerForTesting();

} // namespace Caffeine
