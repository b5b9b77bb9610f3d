#pragma once

#include <QPushButton>

// A push button that Tab reaches whenever it is enabled, whatever the desktop's setting for keyboard
// navigation (Qt skips buttons with Tab when that setting asks for text controls only). Space presses
// it; a disabled button is skipped. Main thread only.
class KeyButton : public QPushButton {
    Q_OBJECT
public:
    explicit KeyButton(const QString& title = {}, QWidget* parent = nullptr);

    // The same for any other control (a check box of the settings window).
    static void makeKeyboardReachable(QWidget* control);
};
