#pragma once

#include "Core/Keys/HotKey.h"
#include "Core/Keys/KeyCombo.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

// The field in which the user sets a key combination. It shows the current one; a click, Return, Enter
// or Space starts listening, the modifiers held are previewed, the next usable combination is taken, and
// Escape alone cancels. The clear button and Delete/Backspace remove the combination.
// While it listens the global hot keys are suspended, so pressing the current main hot key records it,
// and the window's own shortcuts (Escape, Strg+Tab, Strg+1 …) are taken as keys, not acted on. A
// combination the program holds as a global hot key never reaches the window (its key grab takes it), so
// while listening the field also records the hot key whose press is announced.
// Listening ends with the keyboard focus, when the window hides or loses activation, and with the field.
// Main thread only.
class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 170;
    static constexpr int fieldHeight = 26;

    explicit ShortcutRecorder(std::optional<KeyCombo> combo, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    // Told each new combination, or nothing when the user removed it.
    std::function<void(const std::optional<KeyCombo>&)> onChange;

    const std::optional<KeyCombo>& combo() const { return combo_; }
    bool recording() const { return recording_; }
    bool focused() const { return focused_; }
    QString labelText() const;
    // The width of the focus border: 2.5 with the keyboard focus, 0 without.
    qreal borderWidth() const;
    QToolButton* clearButton() const { return clearButton_; }

    void startListening();
    void clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void stopListening();
    void capture(QKeyEvent* event);
    void captureHotKey(const HotKey& hotKey);
    void take(KeyCombo combo);
    void showPreview();
    void refresh();

    std::optional<KeyCombo> combo_;
    bool recording_ = false;
    QLabel* label_;
    QToolButton* clearButton_;
    std::optional<HotKey::Suspension> suspension_;
    std::optional<std::uint64_t> hotKeyObserver_;
    std::uint64_t heldFlags_ = 0;
    bool focused_ = false;
    bool hintShown_ = false;
};
