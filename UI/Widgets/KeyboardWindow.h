#pragma once

#include <QWidget>
#include <functional>

class QKeyEvent;

// A window that lets its owner see keys before the usual handling:
// - onKeyEquivalent gets every key press with Strg, Alt or Super held that is meant for this window,
//   before the focused child and before any shortcut; answering true ends the key there.
// - onUnclaimedKey gets the key presses no child took; answering true swallows the key.
// Both may be empty and may be replaced at any time. Main thread only.
class KeyboardWindow : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardWindow(QWidget* parent = nullptr);
    ~KeyboardWindow() override;

    std::function<bool(QKeyEvent& event)> onKeyEquivalent;
    std::function<bool(QKeyEvent& event)> onUnclaimedKey;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isMine(QObject* receiver) const;

    // The key press that follows a key equivalent the owner took, so the focused child never sees it.
    int swallowKey_ = 0;
};

// Moves a window, frame included, to the centre of its screen's free area; the settings window and the
// guide open there the first time.
void centreOnScreen(QWidget& window);
