#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

// The program's face on the session bus. A running instance owns the name "de.korlumenwerk.Tastlin"
// (one instance per session) and listens for two signals on the path "/de/korlumenwerk/Tastlin",
// interface "de.korlumenwerk.Tastlin", that any run of the command line may send:
//   "show" (one string: the text to put into the search field) and "dumpState" (no arguments).
// Only processes of the same user reach the session bus, so every sender is accepted.
//
// Threads: a Bus object belongs to the main thread; it is made, claims the name and listens there, and
// its callbacks run there. The send functions and instanceRunning() may be called from any thread; they
// wait for the bus daemon (at most a couple of seconds), never for the running instance.
//
// Without a session bus nothing fails loudly: claiming answers noBus, sending answers the German
// message of unavailableText(), and a start of the program goes on without its bus face.
class Bus : public QObject {
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("de.korlumenwerk.Tastlin");
    static inline const QString objectPath = QStringLiteral("/de/korlumenwerk/Tastlin");
    static inline const QString interfaceName = QStringLiteral("de.korlumenwerk.Tastlin");
    static inline const QString showMember = QStringLiteral("show");
    static inline const QString dumpStateMember = QStringLiteral("dumpState");

    enum class Claim {
        owned, // this process is the one instance
        taken, // another process holds the name: an instance is running
        noBus, // no session bus; the name could not be asked for
    };

    struct Sent {
        bool ok = false;
        QString message; // German, empty when ok
    };

    // The connection defaults to the session bus; tests pass one of their own.
    explicit Bus(QDBusConnection connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~Bus() override;

    bool isConnected() const;

    // Asks for the name without queueing: owned once, taken while another process holds it.
    Claim claimName();
    // Starts delivering the two requests; false without a bus. Calling it again replaces the callbacks.
    bool listen(std::function<void(const QString& text)> onShow, std::function<void()> onDumpState);

    // Sends a request to whoever listens and returns once the bus daemon has taken it (so a command
    // line that exits right after loses nothing). No listener is no error: nothing answers either way.
    static Sent sendShow(const QString& text, QDBusConnection connection = QDBusConnection::sessionBus());
    static Sent sendDumpState(QDBusConnection connection = QDBusConnection::sessionBus());

    // Whether some process owns the name (false without a bus).
    static bool instanceRunning(QDBusConnection connection = QDBusConnection::sessionBus());

    // "Kein D-Bus-Sitzungsbus erreichbar …": what a sender reports without a bus.
    static QString unavailableText();

private Q_SLOTS:
    void receiveShow(const QString& text);
    void receiveDumpState();

private:
    static Sent send(QDBusConnection connection, const QString& member, const QVariantList& arguments);
    void stopListening();

    QDBusConnection connection_;
    bool listening_ = false;
    bool ownsName_ = false;
    std::function<void(const QString&)> onShow_;
    std::function<void()> onDumpState_;
};
