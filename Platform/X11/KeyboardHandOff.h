#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// The one owner of the keyboard between a hot key's press and the moment the panel it opens has the
// keyboard (or will not get it). It only decides: what the X server is to do comes back as a list of
// steps, which X11GlobalHotKeys carries out; so every transition can be followed without an X server.
//
// In words: a press freezes the keyboard in the server (`pressed`). The main thread either asks to hold
// it for a panel (`held`) or not (the freeze ends at once). Once the panel's window is named (`panelMapped`)
// the keys wait for it. The freeze never outlasts freezeLimit: a hold that goes on past it grabs the
// keyboard without freezing it and keeps each key here, in order. When the panel has the keyboard, what
// was kept goes to the panel; when it is closed, will not come, or has not come within panelWaitLimit, what
// was kept goes back to the window that had the keyboard at the press. Then the hand-off is `idle` again.
class KeyboardHandOff {
public:
    using Clock = std::chrono::steady_clock;

    // A frozen keyboard stops every program's keys, so the freeze is short whatever the main thread does.
    static constexpr std::chrono::milliseconds freezeLimit{1000};
    // How long kept keys wait for a panel whose window manager does not answer, before they go back to
    // the window that had the keyboard. Long enough for a window manager that stalls for seconds.
    static constexpr std::chrono::milliseconds panelWaitLimit{10000};
    // How many steps the trace keeps.
    static constexpr int traceLimit = 32;

    enum class Stage { idle, pressed, held, panelMapped };
    // What the server does with the keyboard meanwhile.
    enum class Grip { none, frozen, kept };

    struct Key {
        std::uint8_t type = 0; // X's press or release
        std::uint8_t keycode = 0;
        std::uint16_t state = 0;
        std::uint32_t time = 0;
        bool operator==(const Key&) const = default;
    };

    // What the X side is to do, in order.
    struct Step {
        enum class Kind {
            thaw,        // end the freeze: waiting keys go on to the focused window
            freezeAgain, // freeze from the last press on (a hold asked for after its freeze ended)
            keep,        // grab without freezing, so every key comes here, then end the freeze
            deliver,     // freeze for a moment, send `keys` to `window` (0: the focused one), ungrab
        };
        Kind kind;
        std::uint32_t window = 0;
        std::vector<Key> keys;
        bool operator==(const Step&) const = default;
    };

    struct TraceEntry {
        Clock::time_point at;
        QString text;
    };

    // A hot key's press froze the keyboard. previousWindow: the window with the keyboard at the press.
    // frozen: false when the press came while keys were kept (nothing froze then).
    std::vector<Step> pressed(Clock::time_point now, std::uint32_t pressTime, std::uint32_t previousWindow,
                              bool frozen);
    // The press opens a window to type into: hold the keyboard for it.
    std::vector<Step> hold(Clock::time_point now);
    // The server refused a grab (freezeAgain or keep): the keyboard is free, nothing is held.
    void grabRefused(Clock::time_point now);
    // The panel is on its way to the screen with this window.
    std::vector<Step> panelShown(Clock::time_point now, std::uint32_t window);
    // The panel has the keyboard.
    std::vector<Step> panelActive(Clock::time_point now);
    // The panel was closed, or will not be shown: nothing waits for it any more.
    std::vector<Step> panelGone(Clock::time_point now);
    // A key that came while kept.
    void keep(const Key& key);
    // The deadlines.
    std::vector<Step> tick(Clock::time_point now);
    // When tick() next has something to do; none while nothing is held.
    std::optional<Clock::time_point> nextDeadline() const;

    Stage stage() const { return stage_; }
    Grip grip() const { return grip_; }
    std::uint32_t lastPressTime() const { return pressTime_; }
    bool holding() const { return stage_ != Stage::idle; }
    std::size_t keptCount() const { return kept_.size(); }

    static QString stageName(Stage stage);
    static QString gripName(Grip grip);
    // The trace, oldest first, each line with its time relative to `now` ("-1234 ms  …").
    QStringList traceLines(Clock::time_point now) const;
    const std::deque<TraceEntry>& trace() const { return trace_; }

private:
    void note(Clock::time_point now, const QString& text);
    // Ends the hold: the freeze thaws, kept keys go to the window. Back to idle.
    std::vector<Step> finish(Clock::time_point now, std::uint32_t window, const QString& why);

    Stage stage_ = Stage::idle;
    Grip grip_ = Grip::none;
    std::uint32_t pressTime_ = 0;
    std::uint32_t previous_ = 0;
    std::uint32_t panel_ = 0;
    Clock::time_point freezeDeadline_;
    Clock::time_point waitDeadline_;
    std::vector<Key> kept_;
    std::deque<TraceEntry> trace_;
};
