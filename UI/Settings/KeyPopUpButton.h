#pragma once

#include <QComboBox>

// A pop-up button (a combo box that cannot be typed into) that Tab reaches whenever it is enabled,
// whatever the desktop's setting for keyboard navigation; Space opens its list. The mouse wheel changes
// its choice only while it has the keyboard focus: on a scrolling page the wheel passing over it scrolls
// the page. Main thread only.
class KeyPopUpButton : public QComboBox {
    Q_OBJECT
public:
    explicit KeyPopUpButton(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
