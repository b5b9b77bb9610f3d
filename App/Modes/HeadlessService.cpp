#include "App/Modes/HeadlessService.h"

#include "App/Modes/HeadlessPaths.h"
#include "App/Modes/HeadlessSearch.h"
#include "App/Modes/HeadlessTyping.h"
#include "Core/Text.h"
#include "Platform/Console.h"
#include "Platform/Dispatch.h"
#include "Platform/FileIndex/FileIndex.h"
#include "Providers/FileProvider.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <memory>

namespace {

const QString pathsMode = QStringLiteral("paths");
const QString searchMode = QStringLiteral("search");
const QString typeMode = QStringLiteral("type");

const QString unknownRequestText = QStringLiteral("Unbekannte Anfrage an die laufende Tastlin: %1");

// Status of a request the running program cannot read (a command line of another version).
constexpr int unknownRequestStatus = 2;
// Longest the main thread waits for the index to read in what changed a moment ago.
constexpr double takeInSeconds = 1.0;
// A running program still building its index answers once it is built; beyond this it is taken as stuck.
constexpr int answerMarginMilliseconds = 120'000;

bool sessionBusNamed() {
    // Without an address Qt would try to start a bus of its own (autolaunch); a command line that only
    // looks for a running program must not leave one behind.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

namespace HeadlessService {

Bus::Request pathsRequest(const QString& text) {
    return Bus::Request{pathsMode, text, {}, 0};
}

Bus::Request searchRequest(const QString& text, QueryMode mode) {
    return Bus::Request{searchMode, text, QueryModes::rawValue(mode), 0};
}

Bus::Request typeRequest(const QString& text, std::int64_t msPerKey) {
    return Bus::Request{typeMode, text, {}, msPerKey};
}

int answerTimeoutMilliseconds(const Bus::Request& request) {
    double seconds = HeadlessSearch::waitSeconds;
    if (request.mode == typeMode)
        seconds = static_cast<double>(std::max<qint64>(0, request.msPerKey)) / 1000.0 *
                      static_cast<double>(Text::characterCount(request.text)) +
                  HeadlessTyping::finalWaitSeconds;
    const double total = seconds * 1000.0 + answerMarginMilliseconds;
    return total >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(total);
}

std::optional<int> askRunning(const Bus::Request& request, const std::optional<BusConnection>& connection) {
    if (!connection && !sessionBusNamed()) return std::nullopt;
    // A connection of its own, closed again before the command line goes on by itself: that may replace
    // the application object, which the shared connection stays tied to.
    const std::optional<Bus::Answer> answer =
        Bus::askInstance(request, answerTimeoutMilliseconds(request),
                         (connection ? *connection : BusConnection::ownSession()).connection());
    if (!answer) return std::nullopt;
    for (const QString& line : answer->lines)
        Console::print(line);
    return answer->status;
}

Bus::Answer answer(const Bus::Request& request, HeadlessSetup setup) {
    // The command line was started right after a change, as often as not by the one who made it: what the
    // watches reported so far is read in before the search, as a one-shot's own refresh would. The index's
    // writer may be busy with a longer job: the panel keeps working meanwhile.
    // The main loop turns meanwhile and is woken the moment the changes are in: a poll would add its
    // step to every answer.
    QEventLoop loop;
    auto waiting = std::make_shared<QPointer<QEventLoop>>(&loop);
    Dispatch::concurrentAsync(FileIndex::queryPool, [waiting] {
        FileIndex::sharedTakeInChanges(takeInSeconds);
        Dispatch::mainAsync([waiting] {
            if (*waiting) (*waiting)->quit();
        });
    });
    QTimer::singleShot(static_cast<int>((takeInSeconds + 0.5) * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    *waiting = nullptr;
    auto lines = std::make_shared<QStringList>();
    setup.print = [lines](const QString& value) { *lines << value; };
    setup.oneShot = false;
    int status = 0;
    if (request.mode == pathsMode) {
        // As the command line: the file source alone.
        if (!setup.providers)
            setup.providers = QList<std::shared_ptr<Provider>>{std::make_shared<FileProvider>()};
        status = HeadlessPaths::make(std::move(setup))->run(request.text);
    } else if (request.mode == searchMode) {
        const std::optional<QueryMode> mode = QueryModes::fromRawValue(request.queryMode);
        if (!mode)
            return {unknownRequestStatus, {unknownRequestText.arg(Console::escaped(request.queryMode))}};
        status = HeadlessSearch::make(std::move(setup))->run(request.text, *mode);
    } else if (request.mode == typeMode) {
        status = HeadlessTyping::make(std::move(setup))->run(request.text, request.msPerKey);
    } else {
        return {unknownRequestStatus, {unknownRequestText.arg(Console::escaped(request.mode))}};
    }
    return {status, *lines};
}

} // namespace HeadlessService
