#include "App/WindowedStart.h"

#include "App/AppDelegate.h"
#include "App/Modes/HeadlessService.h"
#include "App/ProcessApplication.h"
#include "Platform/Console.h"
#include "Platform/Log.h"
#include "Platform/Session/Bus.h"
#include "UI/Launcher/LauncherController.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QTranslator>

namespace WindowedStart {

const char* const needsDisplayText =
    "Tastlin braucht eine grafische Sitzung: weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt.";

const char* const relaunchVariable = "TASTLIN_RELAUNCH";

bool startReplacement() {
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromUtf8(relaunchVariable), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool loadQtTranslation(QCoreApplication& app) {
    // Qt's own texts (the edit menus of text fields, dialog buttons, the key names of menu shortcuts:
    // "Strg+Q" instead of "Ctrl+Q") are German only with Qt's own translation loaded.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

int run(int& argc, char** argv) {
    // An invisible panel nobody can reach would only poll and hold the bus name.
    if (!hasDisplay()) {
        Console::print(QString::fromUtf8(needsDisplayText));
        return 2;
    }
    std::unique_ptr<QCoreApplication> app = ProcessApplication::make(argc, argv, true);
    QGuiApplication::setDesktopFileName(QStringLiteral("de.korlumenwerk.Tastlin"));
    QApplication::setQuitOnLastWindowClosed(false);
    loadQtTranslation(*app);
    // Theme icons are read by IconTheme, which opens only regular files and never waits on one. Qt's own
    // loader (asked by the style for dialog and field icons) opens whatever it finds in the themes, a FIFO
    // too, and would block the window for good: it searches only our resources, and the style draws its
    // built-in pictures instead. (An empty list would make Qt search the system folders again.)
    QIcon::setThemeSearchPaths({QStringLiteral(":/icons")});
    QIcon::setFallbackSearchPaths({});

    // Listening starts before the name is claimed: a request sent as soon as the name appears waits in
    // the connection until the event loop runs, by which time the controller exists.
    std::unique_ptr<AppDelegate> delegate;
    Bus bus;
    bus.listen(
        [&delegate](const QString& text) {
            if (delegate && delegate->controller()) delegate->controller()->showRequest(text);
        },
        [&delegate] {
            if (delegate && delegate->controller()) delegate->controller()->dumpState();
        });
    // The command line's searches run here, on the index this program keeps fresh. Each starts from the
    // event loop rather than inside the bus's delivery, since it turns the loop while it waits.
    bus.serve([](const Bus::Request& request, Bus::Reply reply) {
        QTimer::singleShot(0, qApp,
                           [request, reply = std::move(reply)] { reply(HeadlessService::answer(request)); });
    });
    Bus::Claim claim = bus.claimName();
    // A start made by the running program to replace itself waits for the old one to give up the name
    // instead of handing its request over to it.
    if (qEnvironmentVariableIsSet(relaunchVariable)) {
        qunsetenv(relaunchVariable); // not passed on to the programs the launcher starts
        QDeadlineTimer deadline(relaunchWaitMilliseconds);
        while (claim == Bus::Claim::taken && !deadline.hasExpired()) {
            QThread::msleep(50);
            claim = bus.claimName();
        }
    }
    switch (claim) {
    case Bus::Claim::taken: {
        // Another instance runs: it opens its panel, this one ends.
        const Bus::Sent sent = Bus::sendShow(QString());
        if (!sent.ok) {
            Console::print(sent.message);
            return 1;
        }
        return 0;
    }
    case Bus::Claim::noBus:
        Log::write(QStringLiteral("kein Sitzungsbus — Tastlin laeuft ohne Namen auf dem Bus"));
        break;
    case Bus::Claim::owned: break;
    }

    delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    const int status = app->exec();
    delegate.reset();
    return status;
}

} // namespace WindowedStart
