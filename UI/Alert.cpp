/*
 * Shows modal alerts as a QMessageBox with extra rows worked into its layout. Alert::run() puts
 * the optional activation scope around present() and calls the closing observers afterwards;
 * present() builds the box from the request, blocks in exec() and turns the way it ended into a
 * response. The box, live line and stop code held by the alert object belong to the innermost
 * alert it is running, and setAccessoryText(), stop() and isRunning() reach the dialog through
 * them. present() saves and restores all three, so alerts can nest.
 */
#include "UI/Alert.h"

#include "Platform/Desktop/Activation.h"
#include "UI/Widgets/EditShortcuts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString okTitle = QStringLiteral("OK");
const QString suppressTitle = QStringLiteral("Diese Meldung nicht mehr anzeigen");
const QString cancelTitle = QStringLiteral("Abbrechen");
const QString windowTitle = QStringLiteral("Tastlin");

QMessageBox::Icon iconFor(Alert::Style style) {
    switch (style) {
    case Alert::Style::informational: return QMessageBox::Information;
    case Alert::Style::warning: return QMessageBox::Warning;
    case Alert::Style::critical: return QMessageBox::Critical;
    }
    // Reached only by a value outside the enumeration; the function has to return something then
    // too.
    return QMessageBox::Warning;
}

// QMessageBox has no accessory view. Its grid holds the icon and the texts on top, then the check box and
// the buttons; the extra rows go between the texts and the rest, so everything below them moves down.
void insertRows(QMessageBox& box, const QList<QWidget*>& rows) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid || rows.isEmpty()) return;
    auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    // The informative text stands below the message, so the new rows go under it when it exists.
    // If neither label is found in the grid, row 0 and column 1 stay in force.
    QWidget* textBelow = informative ? informative : label;
    int textRow = 0, textColumn = 1, unusedSpan = 0;
    if (textBelow) {
        const int index = grid->indexOf(textBelow);
        if (index >= 0) grid->getItemPosition(index, &textRow, &textColumn, &unusedSpan, &unusedSpan);
    }
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    QList<Placed> below;
    // Runs backwards because takeAt() moves the later indices down by one; prepending restores the
    // original order.
    for (int i = grid->count() - 1; i >= 0; --i) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        if (row > textRow) below.prepend({grid->takeAt(i), row, column, rowSpan, columnSpan});
    }
    const int shift = static_cast<int>(rows.size());
    for (int i = 0; i < shift; ++i) grid->addWidget(rows[i], textRow + 1 + i, textColumn, 1, 1);
    // With the text in row 1, the buttons in row 3 and two new rows, the new ones take rows 2 and
    // 3 and the buttons move to row 5. Taking an item out left its widget a child of the box, so
    // only the position changes.
    for (const Placed& p : below) grid->addItem(p.item, p.row + shift, p.column, p.rowSpan, p.columnSpan);
}

class MessageBoxAlert : public Alert {
public:
    void setAccessoryText(const QString& text) override {
        if (accessory_) accessory_->setText(text);
    }

    void stop(int code) override {
        if (!box_) return;
        // Has to be set before the dialog ends: present() tells a stop from a button by this value
        // and ignores the dialog's own result.
        stopCode_ = code;
        box_->done(0);
    }

    bool isRunning() const override { return !box_.isNull(); }

protected:
    Response present(const Request& request) override {
        // Lives on the stack and owns the widgets added below, so the response has to be filled
        // before this function returns.
        QMessageBox box(request.parent);
        box.setWindowTitle(windowTitle);
        box.setIcon(iconFor(request.style));
        box.setTextFormat(Qt::PlainText);
        box.setText(request.message);
        box.setInformativeText(request.informativeText);
        // setTextFormat reaches only the main label; the informative one would still guess rich text.
        if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            informative->setTextFormat(Qt::PlainText);

        const QStringList titles = request.buttons.isEmpty() ? QStringList{okTitle} : request.buttons;
        QList<QPushButton*> buttons;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            // An unset index equals no position, so then no button gets the special treatment.
            const bool deletes = request.deletingButton == i;
            // One role for all keeps them in the order given.
            QPushButton* button = box.addButton(deletes ? QLatin1Char('&') + titles[i] : titles[i],
                                                QMessageBox::AcceptRole);
            // An auto-default button becomes the default while it has the focus; switched off,
            // Return stays with the first button.
            button->setAutoDefault(false);
            // A blank or a Tab meant for the safe answer must never land on a button that deletes.
            if (deletes) button->setFocusPolicy(Qt::NoFocus);
            buttons << button;
        }
        box.setDefaultButton(buttons.first());
        // With several buttons and none titled "Abbrechen", Qt finds no escape button either,
        // because all share one role, and Escape does not close the alert.
        if (buttons.size() == 1) {
            box.setEscapeButton(buttons.first());
        } else {
            for (qsizetype i = 0; i < titles.size(); ++i)
                if (titles[i] == cancelTitle) box.setEscapeButton(buttons[i]);
        }

        QCheckBox* suppression = nullptr;
        if (request.showsSuppressionButton) {
            suppression = new QCheckBox(suppressTitle);
            // The box takes ownership of the check box, which is why it was made without a parent.
            box.setCheckBox(suppression);
        }

        QList<QWidget*> rows;
        QLabel* accessory = nullptr;
        if (request.accessoryText) {
            accessory = new QLabel(*request.accessoryText);
            accessory->setTextFormat(Qt::PlainText);
            rows << accessory;
        }
        QLineEdit* field = nullptr;
        if (request.textField) {
            // A container of the field's size that carries the edit keys, as every text field of ours.
            auto* container = new QWidget;
            auto* containerLayout = new QVBoxLayout(container);
            containerLayout->setContentsMargins(0, 0, 0, 0);
            field = new QLineEdit(request.textField->text, container);
            field->setPlaceholderText(request.textField->placeholder);
            field->setMinimumSize(request.textField->size);
            containerLayout->addWidget(field);
            EditShortcuts::install(container);
            rows << container;
            // The field, not the default button, takes the keyboard when the alert opens.
            QTimer::singleShot(0, field, [field] {
                // Runs from the event loop that exec() starts, after the box has set its own
                // focus. The field is also the timer's context, so the call is dropped if the
                // field is gone.
                field->setFocus(Qt::OtherFocusReason);
                field->selectAll();
            });
        }
        insertRows(box, rows);

        // An alert opened by a timer while another runs is the one that stop() and the live line reach.
        const QPointer<QMessageBox> outerBox = box_;
        const QPointer<QLabel> outerAccessory = accessory_;
        const std::optional<int> outerStop = stopCode_;
        box_ = &box;
        accessory_ = accessory;
        // Starts empty so that only a stop() during this alert counts; the enclosing alert's code
        // is put back below.
        stopCode_.reset();
        box.exec();
        // Read before the outer values return, since they overwrite it.
        const std::optional<int> stopped = stopCode_;
        box_ = outerBox;
        accessory_ = outerAccessory;
        stopCode_ = outerStop;

        Response response;
        if (stopped) {
            response.code = *stopped;
        } else {
            // The second button has index 1 and answers 1001. If the box ended without a button,
            // the lookup gives -1, which is raised to 0 and so answers as the first button.
            const int index = static_cast<int>(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
            response.code = firstButton + std::max(index, 0);
        }
        response.suppressed = suppression && suppression->isChecked();
        if (field) response.text = field->text();
        return response;
    }

private:
    // Guarded pointers: they turn null when the widgets are destroyed, so the calls from outside
    // then find no running alert.
    QPointer<QMessageBox> box_;
    QPointer<QLabel> accessory_;
    std::optional<int> stopCode_;
};

// The observer is called only while its context exists, so it may use that object freely.
struct ClosingObserver {
    QPointer<QObject> context;
    std::function<void()> observer;
};

// One list for all alert objects of the program, created on first use and thus independent of the
// order in which other statics are set up.
QList<ClosingObserver>& closingObservers() {
    static QList<ClosingObserver> observers;
    return observers;
}

} // namespace

Alert::Response Alert::run(const Request& request) {
    Response response;
    {
        // The inner block ends this scope before the observers run, so they already find the
        // activation policy switched back.
        std::optional<Activation::RegularScope> regular;
        if (request.regularWhileShown) regular.emplace();
        response = present(request);
    }
    QList<ClosingObserver>& observers = closingObservers();
    // Entries of destroyed contexts are dropped here, when an alert closes, and not at the moment
    // the context dies.
    observers.removeIf([](const ClosingObserver& entry) { return entry.context.isNull(); });
    // A copy: an observer may add another.
    const QList<ClosingObserver> current = observers;
    // The context is checked again for each entry because an earlier observer may have destroyed
    // it.
    for (const ClosingObserver& entry : current)
        if (entry.context) entry.observer();
    return response;
}

void Alert::observeClosing(QObject* context, std::function<void()> observer) {
    // Nothing merges duplicates: a context registered twice is called twice.
    closingObservers().append({context, std::move(observer)});
}

std::shared_ptr<Alert> Alert::standard() { return std::make_shared<MessageBoxAlert>(); }

QString Alert::defaultButtonTitle() { return okTitle; }
QString Alert::suppressionTitle() { return suppressTitle; }
