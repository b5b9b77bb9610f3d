/*
 * Decides who gets the typed keys after a hot key press, as a state machine that makes no X calls
 * itself. The stage says how far the panel has come and the grip how the keyboard is held; they
 * move separately, so a new press can reset the stage while keys are still kept. The caller passes
 * the time into each transition, carries out the returned steps in order and calls tick() when
 * nextDeadline() is reached. A hand-off ends in finish(), which returns the closing steps, or in
 * grabRefused(), which returns none.
 */
#include "Platform/X11/KeyboardHandOff.h"

namespace {

// The trace's words, in one place.
namespace Text {
const QString pressed = QStringLiteral("Hotkey gedrückt, Tastatur vorher bei %1");
const QString pressedWhileKept = QStringLiteral("Hotkey gedrückt, während Tasten behalten werden");
const QString hold = QStringLiteral("halten für ein Fenster");
const QString holdAgain = QStringLiteral("halten, Tastatur wieder angehalten");
const QString grabRefused = QStringLiteral("Server verweigert den Griff, Tastatur frei");
const QString panelShown = QStringLiteral("Panel gezeigt: %1");
const QString panelActive = QStringLiteral("Panel hat die Tastatur");
const QString panelGone = QStringLiteral("Panel geschlossen oder kommt nicht");
const QString notAsked = QStringLiteral("Frist: niemand hält, Tastatur frei");
const QString keep = QStringLiteral("Frist: Tastatur nicht mehr angehalten, Tasten werden behalten");
const QString waitOver = QStringLiteral("Frist: kein Panel, Tasten zurück");
// The indent sets this line and the next under the reason that finish() notes just before them.
const QString thawed = QStringLiteral("  → Tastatur frei");
const QString delivered = QStringLiteral("  → %1 Tasten an %2");
const QString focused = QStringLiteral("das Fenster mit dem Fokus");
const QString none = QStringLiteral("niemanden");
} // namespace Text

// Hexadecimal with a prefix, so 255 reads "0xff"; 0 means no window and gives the word for nobody.
QString windowName(std::uint32_t window) {
    return window ? QStringLiteral("0x") + QString::number(window, 16) : Text::none;
}

} // namespace

// A press during an unfinished hand-off leaves previous_, panel_ and the kept keys alone, but
// restarts both deadlines and puts the stage back to pressed, so the hold has to be asked for
// again.
std::vector<KeyboardHandOff::Step> KeyboardHandOff::pressed(Clock::time_point now, std::uint32_t pressTime,
                                                            std::uint32_t previousWindow, bool frozen) {
    if (stage_ == Stage::idle) {
        // The window to give the keys back to is the one from before the first press of a series.
        previous_ = previousWindow;
        panel_ = 0;
        note(now, Text::pressed.arg(windowName(previousWindow)));
    } else {
        note(now, Text::pressedWhileKept);
    }
    stage_ = Stage::pressed;
    // A press that froze nothing leaves the grip as it is, so keys already being kept go on being
    // collected.
    if (frozen) grip_ = Grip::frozen;
    pressTime_ = pressTime;
    freezeDeadline_ = now + freezeLimit;
    waitDeadline_ = now + panelWaitLimit;
    return {};
}

// Right after a press this only moves the stage: the deadlines still count from the press, not
// from the hold. Repeated calls change nothing.
std::vector<KeyboardHandOff::Step> KeyboardHandOff::hold(Clock::time_point now) {
    if (stage_ == Stage::held || stage_ == Stage::panelMapped) return {};
    if (stage_ == Stage::pressed) {
        stage_ = Stage::held;
        note(now, Text::hold);
        return {};
    }
    // Asked for after the press's freeze ended (the main thread was slow): frozen again from the press
    // on, so what was typed after it still waits.
    if (pressTime_ == 0) return {};
    // finish() does not reset previous_, so keys from this second hold can still go back to the
    // window noted at the press. Both deadlines start over from now.
    stage_ = Stage::held;
    grip_ = Grip::frozen;
    freezeDeadline_ = now + freezeLimit;
    waitDeadline_ = now + panelWaitLimit;
    note(now, Text::holdAgain);
    return {{Step::Kind::freezeAgain, 0, {}}};
}

void KeyboardHandOff::grabRefused(Clock::time_point now) {
    note(now, Text::grabRefused);
    stage_ = Stage::idle;
    grip_ = Grip::none;
    kept_.clear();
}

// Naming the window does not extend the wait, and a later call replaces the window named before.
std::vector<KeyboardHandOff::Step> KeyboardHandOff::panelShown(Clock::time_point now, std::uint32_t window) {
    if (stage_ != Stage::held && stage_ != Stage::panelMapped) return {};
    stage_ = Stage::panelMapped;
    panel_ = window;
    note(now, Text::panelShown.arg(windowName(window)));
    return {};
}

std::vector<KeyboardHandOff::Step> KeyboardHandOff::panelActive(Clock::time_point now) {
    if (stage_ == Stage::idle) return {};
    // Without a named window the panel is the focused one: it just became active.
    return finish(now, panel_, Text::panelActive);
}

std::vector<KeyboardHandOff::Step> KeyboardHandOff::panelGone(Clock::time_point now) {
    if (stage_ == Stage::idle) return {};
    return finish(now, previous_, Text::panelGone);
}

void KeyboardHandOff::keep(const Key& key) {
    if (grip_ == Grip::kept) kept_.push_back(key);
}

// Example: press at 0 ms, hold at 50 ms. The tick at 1000 ms switches from freezing to keeping,
// nextDeadline() then gives 10000 ms, and the tick there delivers to previous_. Without the hold,
// the tick at 1000 ms thaws and returns to idle. Each call makes at most one transition, so the
// deadline has to be read again afterwards.
std::vector<KeyboardHandOff::Step> KeyboardHandOff::tick(Clock::time_point now) {
    if (stage_ == Stage::idle) return {};
    if (grip_ == Grip::frozen && now >= freezeDeadline_) {
        // Nobody asked to hold: the hot key opens nothing to type into.
        if (stage_ == Stage::pressed) return finish(now, previous_, Text::notAsked);
        grip_ = Grip::kept;
        note(now, Text::keep);
        return {{Step::Kind::keep, 0, {}}};
    }
    if (grip_ != Grip::frozen && now >= waitDeadline_) return finish(now, previous_, Text::waitOver);
    return {};
}

std::optional<KeyboardHandOff::Clock::time_point> KeyboardHandOff::nextDeadline() const {
    if (stage_ == Stage::idle) return std::nullopt;
    return grip_ == Grip::frozen ? freezeDeadline_ : waitDeadline_;
}

std::vector<KeyboardHandOff::Step> KeyboardHandOff::finish(Clock::time_point now, std::uint32_t window,
                                                           const QString& why) {
    note(now, why);
    std::vector<Step> steps;
    if (grip_ == Grip::frozen) {
        steps.push_back({Step::Kind::thaw, 0, {}});
        note(now, Text::thawed);
    } else if (grip_ == Grip::kept) {
        note(now, Text::delivered.arg(kept_.size()).arg(window ? windowName(window) : Text::focused));
        // The step is issued even when no key was kept, because it also carries the ungrab. The
        // count is noted above, before the move empties the list.
        steps.push_back({Step::Kind::deliver, window, std::move(kept_)});
    }
    // A moved-from vector has no guaranteed content; clearing it makes sure the next hand-off
    // starts without old keys.
    kept_.clear();
    stage_ = Stage::idle;
    grip_ = Grip::none;
    panel_ = 0;
    return steps;
}

QString KeyboardHandOff::stageName(Stage stage) {
    switch (stage) {
    case Stage::idle:
        return QStringLiteral("frei");
    case Stage::pressed:
        return QStringLiteral("gedrückt");
    case Stage::held:
        return QStringLiteral("gehalten");
    case Stage::panelMapped:
        return QStringLiteral("Panel gezeigt");
    }
    return {};
}

QString KeyboardHandOff::gripName(Grip grip) {
    switch (grip) {
    case Grip::none:
        return QStringLiteral("nichts");
    case Grip::frozen:
        return QStringLiteral("angehalten");
    case Grip::kept:
        return QStringLiteral("Tasten behalten");
    }
    return {};
}

void KeyboardHandOff::note(Clock::time_point now, const QString& text) {
    trace_.push_back({now, text});
    // The 33rd entry pushes out the oldest, so the trace stays at 32.
    while (trace_.size() > static_cast<std::size_t>(traceLimit))
        trace_.pop_front();
}

QStringList KeyboardHandOff::traceLines(Clock::time_point now) const {
    QStringList lines;
    for (const TraceEntry& entry : trace_) {
        // Entry minus now, so the past comes out negative: an entry from 1234 ms ago gives -1234,
        // padded to seven characters to line up the column.
        const auto ago = std::chrono::duration_cast<std::chrono::milliseconds>(entry.at - now).count();
        lines << QStringLiteral("%1 ms  ").arg(ago, 7) + entry.text;
    }
    return lines;
}
