#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <any>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The names the launcher, the shell and the settings window exchange inside the process.
namespace NotificationName {
inline const QString TastlinOpenSettings = QStringLiteral("Tastlin.openSettings");
inline const QString TastlinTakeScreenshot = QStringLiteral("Tastlin.takeScreenshot");
inline const QString TastlinCloseEverything = QStringLiteral("Tastlin.closeEverything");
inline const QString TastlinShowSyntaxHelp = QStringLiteral("Tastlin.showSyntaxHelp");
// object: the clipboard entry whose image is to be shown
inline const QString TastlinShowImage = QStringLiteral("Tastlin.showImage");
// object: the hot key that was pressed
inline const QString TastlinHotkeyFired = QStringLiteral("Tastlin.hotkeyFired");
} // namespace NotificationName

// The process-wide notification hub. Observers always run on the main thread: a post made there calls
// every observer of the name before it returns; a post from another thread is handed to the main thread
// and delivered on a later turn of its event loop (waiting for the main thread from a worker could
// deadlock with a main thread that waits for that worker).
// Observing and posting may happen on any thread.
class NotificationHub {
public:
    using Observer = std::function<void(const std::any& object)>;
    using Token = std::uint64_t;

    static NotificationHub& shared();

    // Observes every post of the name, whatever its object. With a context the observer ends when the
    // context is destroyed. The token removes it earlier.
    Token observe(const QString& name, Observer observer, QObject* context = nullptr);
    void remove(Token token);

    void post(const QString& name, std::any object = {});

private:
    struct Entry {
        Token token;
        QString name;
        bool hasContext;
        QPointer<QObject> context;
        std::shared_ptr<Observer> observer;
    };
    void deliver(const QString& name, const std::any& object);

    std::mutex lock_;
    Token nextToken_ = 1;
    std::vector<Entry> entries_;
};
