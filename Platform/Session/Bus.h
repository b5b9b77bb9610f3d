#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The program's face on the session bus. A running instance owns the name "de.korlumenwerk.Tastlin"
// (one instance per session) and listens for two signals on the path "/de/korlumenwerk/Tastlin",
// interface "de.korlumenwerk.Tastlin", that any run of the command line may send:
//   "show" (one string: the text to put into the search field) and "dumpState" (no arguments).
// Only processes of the same user reach the session bus, so every sender is accepted.
// It also answers one method, "ask" (mode, text, query mode, milliseconds per key → status, lines): a
// headless search of the command line run by the instance, whose file index is warm and kept fresh. The
// answer reveals the user's files, so a caller running as another user is refused.
//
// Threads: a Bus object belongs to the main thread; it is made, claims the name and listens there, and
// its callbacks run there. The send functions and instanceRunning() may be called from any thread; they
// wait for the bus daemon (at most a couple of seconds), never for the running instance.
//
// Without a session bus nothing fails loudly: claiming answers noBus, sending answers the German
// message of unavailableText(), and a start of the program goes on without its bus face.
class Bus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "de.korlumenwerk.Tastlin")
public:
    static inline const QString serviceName = QStringLiteral("de.korlumenwerk.Tastlin");
    static inline const QString objectPath = QStringLiteral("/de/korlumenwerk/Tastlin");
    static inline const QString interfaceName = QStringLiteral("de.korlumenwerk.Tastlin");
    static inline const QString showMember = QStringLiteral("show");
    static inline const QString dumpStateMember = QStringLiteral("dumpState");
    static inline const QString askMember = QStringLiteral("ask");

    enum class Claim {
        owned, // this process is the one instance
        taken, // another process holds the name: an instance is running
        noBus, // no session bus; the name could not be asked for
    };

    struct Sent {
        bool ok = false;
        QString message; // German, empty when ok
    };

    // A headless search handed to the running instance; the fields are the command line's words.
    struct Request {
        QString mode; // "paths", "search" or "type"
        QString text;
        QString queryMode; // the raw value of the forced query mode ("search" only)
        qint64 msPerKey = 0;
        bool operator==(const Request&) const = default;
    };
    // What the command line prints, value by value, and its exit status.
    struct Answer {
        int status = 0;
        QStringList lines;
    };
    using Reply = std::function<void(const Answer& answer)>;
    using Answering = std::function<void(const Request& request, Reply reply)>;

    // The connection defaults to the session bus; tests pass one of their own.
    explicit Bus(QDBusConnection connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~Bus() override;

    bool isConnected() const;

    // Asks for the name without queueing: owned once, taken while another process holds it.
    Claim claimName();
    // Starts delivering the two requests; false without a bus. Calling it again replaces the callbacks.
    bool listen(std::function<void(const QString& text)> onShow, std::function<void()> onDumpState);

    // Starts answering "ask" on the main thread; `answering` may reply later (at most once). False
    // without a bus or when the object path is taken on this connection.
    bool serve(Answering answering);

    // Sends a request to whoever listens and returns once the bus daemon has taken it (so a command
    // line that exits right after loses nothing). No listener is no error: nothing answers either way.
    static Sent sendShow(const QString& text, QDBusConnection connection = QDBusConnection::sessionBus());
    static Sent sendDumpState(QDBusConnection connection = QDBusConnection::sessionBus());

    // Asks the instance that owns the name and waits for its answer, at most `timeoutMilliseconds`. None
    // when nothing answered it: no bus, no instance, an instance that does not serve it, a refusal or
    // the time ran out. Never starts an instance.
    static std::optional<Answer> askInstance(const Request& request, int timeoutMilliseconds,
                                             QDBusConnection connection = QDBusConnection::sessionBus());

    // Whether some process owns the name (false without a bus).
    static bool instanceRunning(QDBusConnection connection = QDBusConnection::sessionBus());

    // "Kein D-Bus-Sitzungsbus erreichbar …": what a sender reports without a bus.
    static QString unavailableText();

public Q_SLOTS:
    // The exported method; answered through the callback given to serve().
    Q_SCRIPTABLE void ask(const QString& mode, const QString& text, const QString& queryMode,
                          qlonglong msPerKey);

private Q_SLOTS:
    void receiveShow(const QString& text);
    void receiveDumpState();

private:
    static Sent send(QDBusConnection connection, const QString& member, const QVariantList& arguments);
    void stopListening();

    QDBusConnection connection_;
    bool listening_ = false;
    bool ownsName_ = false;
    bool serving_ = false;
    Answering answering_;
    std::function<void(const QString&)> onShow_;
    std::function<void()> onDumpState_;
};
