/*
 * Gives a widget five edit shortcuts that call a slot by name. install() creates the actions, but
 * send() looks for the target only when a key is pressed, so the focus may move freely in between.
 */
#include "UI/Widgets/EditShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <array>

namespace {

struct Entry {
    Qt::Key key;
    const char* slot;
};
// The names must match slots without parameters, since send() looks them up as text at run time.
constexpr std::array entries{
    Entry{Qt::Key_X, "cut"},       Entry{Qt::Key_C, "copy"}, Entry{Qt::Key_V, "paste"},
    Entry{Qt::Key_A, "selectAll"}, Entry{Qt::Key_Z, "undo"},
};

// Like a responder chain: the focused widget first, then its parents up to the window.
void send(const char* slot) {
    // indexOfMethod() wants the full signature, "copy()", while invokeMethod() takes the bare
    // name, "copy".
    const QByteArray signature = QByteArray(slot) + "()";
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (widget->metaObject()->indexOfMethod(signature.constData()) >= 0) {
            QMetaObject::invokeMethod(widget, slot);
            return;
        }
        // Stops at the window, so a dialog's key never reaches the window that is its parent.
        if (widget->isWindow()) return;
    }
}

} // namespace

namespace EditShortcuts {

void install(QWidget* view) {
    for (const Entry& entry : entries) {
        auto* action = new QAction(view);
        action->setShortcut(QKeySequence(Qt::ControlModifier | entry.key));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        const char* slot = entry.slot;
        QObject::connect(action, &QAction::triggered, view, [slot] { send(slot); });
        view->addAction(action);
    }
}

} // namespace EditShortcuts
