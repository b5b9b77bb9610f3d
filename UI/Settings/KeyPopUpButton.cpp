#include "UI/Settings/KeyPopUpButton.h"

#include "UI/Widgets/KeyButton.h"

#include <QWheelEvent>

KeyPopUpButton::KeyPopUpButton(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    KeyButton::makeKeyboardReachable(this);
}

void KeyPopUpButton::wheelEvent(QWheelEvent* event) {
    // Ignored, the turn goes on to the page around it.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
