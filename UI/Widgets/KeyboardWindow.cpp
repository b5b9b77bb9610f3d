#include "UI/Widgets/KeyboardWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>

KeyboardWindow::KeyboardWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    // Key events reach the focused child first; only the application sees them before it does.
    qApp->installEventFilter(this);
}

KeyboardWindow::~KeyboardWindow() {
    qApp->removeEventFilter(this);
}

bool KeyboardWindow::isMine(QObject* receiver) const {
    if (!receiver->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(receiver);
    if (widget->window() != this) return false;
    // An event travels from the focused widget up its parents; offer it once, at its first receiver.
    QWidget* focus = QApplication::focusWidget();
    return widget == (focus && focus->window() == this ? focus : this);
}

bool KeyboardWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    if (!isMine(watched)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
        if (swallowKey_ != 0 && key->key() == swallowKey_) {
            swallowKey_ = 0;
            return true;
        }
        return false;
    }
    // Qt asks the focused widget whether it wants a key before trying shortcuts: the first moment a
    // key can be seen.
    swallowKey_ = 0;
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
    // On X the press of Strg itself arrives with Strg held; it is no key equivalent.
    switch (key->key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        return false;
    default:
        break;
    }
    if (!onKeyEquivalent || !onKeyEquivalent(*key)) return false;
    // Taking the override keeps shortcuts out; the key press that follows is dropped above.
    key->accept();
    swallowKey_ = key->key();
    return true;
}

void KeyboardWindow::keyPressEvent(QKeyEvent* event) {
    if (onUnclaimedKey && onUnclaimedKey(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void centreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}
