/*
 * A combo box without text entry, whose keyboard reachability comes from KeyButton.
 */
#include "UI/KeyPopUpButton.h"

#include "UI/KeyButton.h"

KeyPopUpButton::KeyPopUpButton(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    KeyButton::makeKeyboardReachable(this);
}
