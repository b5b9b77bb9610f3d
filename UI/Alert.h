#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

// One modal alert: a message, an informative text, buttons, and optionally a "do not show again" box, a
// text field and a live line of text under the informative text. Both texts are shown as plain text,
// never as rich text: they often carry file names, clipboard text or answers from the network.
//
// Every window asks through an Alert object it was given, so tests replace the dialog with a
// ScriptedAlert. Main thread only; run() blocks in its own event loop until a button ends the alert or
// stop() is called (timers and queued calls keep running meanwhile).
class Alert {
public:
    enum class Style { informational, warning, critical };

    // The code of the first button; the second answers 1001, and so on.
    static constexpr int firstButton = 1000;

    struct TextField {
        QString text;
        QString placeholder;
        QSize size{300, 24};
    };

    struct Request {
        QString message;
        QString informativeText;
        Style style = Style::warning;
        // Empty: one button "OK". The first button is the default (Return); a button "Abbrechen" takes
        // Escape, and so does the only button.
        QStringList buttons;
        // The index of a button that deletes: never a Tab stop, pressed with Alt and its first letter.
        std::optional<int> deletingButton;
        bool showsSuppressionButton = false;
        std::optional<TextField> textField;
        // A line under the informative text that setAccessoryText() changes while the alert runs.
        std::optional<QString> accessoryText;
        // Switch the activation policy to regular while the alert is shown, and back to accessory.
        bool regularWhileShown = false;
        // The window the alert belongs to; none: an alert of the whole program.
        QWidget* parent = nullptr;
    };

    struct Response {
        // firstButton + index of the button chosen, or the code given to stop().
        int code = firstButton;
        bool suppressed = false;
        // The text field's text (empty without one).
        QString text;
    };

    virtual ~Alert() = default;

    Response run(const Request& request);
    // Changes the live line of the alert that is running; nothing when none runs.
    virtual void setAccessoryText(const QString& text) = 0;
    // Ends the running alert with this code (as a button would); nothing when none runs.
    virtual void stop(int code) = 0;
    virtual bool isRunning() const = 0;

    // Alerts shown with QMessageBox.
    static std::shared_ptr<Alert> standard();

    // Runs the observer after every alert of the program has closed, as long as the context lives: a
    // window that lost the keyboard to the alert asks for it again.
    static void observeClosing(QObject* context, std::function<void()> observer);

    // The texts the standard alert adds itself.
    static QString defaultButtonTitle();
    static QString suppressionTitle();

protected:
    virtual Response present(const Request& request) = 0;
};
