#include "App/Modes/DumpStateMode.h"

#include "Platform/Storage/AppPaths.h"
#include "Platform/Session/Bus.h"
#include "Platform/Console.h"
#include "Platform/Dispatch.h"

#include <QFile>
#include <optional>
#include <sys/stat.h>

namespace {

const QString noAnswer = QStringLiteral("Keine Antwort — laeuft die App, und ist das Panel offen?");

constexpr double stepSeconds = 0.05;

struct Fingerprint {
    off_t size;
    timespec modified;
    ino_t inode;
    bool operator==(const Fingerprint& o) const {
        return size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && inode == o.inode;
    }
};

std::optional<Fingerprint> fingerprint(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Fingerprint{info.st_size, info.st_mtim, info.st_ino};
}

} // namespace

namespace DumpStateMode {

QString stateFile() {
    return AppPaths::dataFile(QStringLiteral("liststate.txt"));
}

int run(const BusConnection& connection, double deadlineSeconds) {
    const QString path = stateFile();
    const std::optional<Fingerprint> before = fingerprint(path);
    const Bus::Sent sent = Bus::sendDumpState(connection.connection());
    if (!sent.ok) {
        Console::print(sent.message);
        return 1;
    }
    // A new write has happened once the file differs from before; it is read once it has stayed the same
    // for a step, so a dump that is still being written is not printed half.
    std::optional<Fingerprint> seen;
    bool answered = false;
    Dispatch::pump(deadlineSeconds, stepSeconds, [&] {
        const std::optional<Fingerprint> now = fingerprint(path);
        if (now && now != before) {
            if (seen && *seen == *now) answered = true;
            seen = now;
        }
        return answered;
    });
    // A write seen in the last step counts when it is still as it was.
    if (!answered && seen && fingerprint(path) == seen) answered = true;
    QFile file(path);
    if (!answered || !file.open(QIODevice::ReadOnly)) {
        Console::print(noAnswer);
        return 1;
    }
    Console::print(QString::fromUtf8(file.readAll()));
    return 0;
}

} // namespace DumpStateMode
