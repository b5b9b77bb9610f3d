#include "UI/Widgets/KeyButton.h"

KeyButton::KeyButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    makeKeyboardReachable(this);
}

void KeyButton::makeKeyboardReachable(QWidget* control) {
    // Strong focus passes Tab even when only text controls take it; Qt never focuses a disabled widget.
    control->setFocusPolicy(Qt::StrongFocus);
}
