#pragma once

#include <QComboBox>

// A pop-up button (a combo box that cannot be typed into) that Tab reaches whenever it is enabled,
// whatever the desktop's setting for keyboard navigation; Space opens its list. Main thread only.
class KeyPopUpButton : public QComboBox {
    Q_OBJECT
public:
    explicit KeyPopUpButton(QWidget* parent = nullptr);
};
