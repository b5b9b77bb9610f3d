#include "UI/WindowedStart.h"

#include "Core/NotificationHub.h"
#include "Platform/Bus.h"
#include "Platform/Console.h"
#include "Platform/Log.h"
#include "Platform/ProcessApplication.h"
#include "UI/LauncherActions.h"
#include "UI/LauncherController.h"
#include "UI/LauncherKeyDispatch.h"
#include "UI/SettingsWindow.h"

#include <QApplication>
#include <QIcon>

namespace WindowedStart {

const char* const needsDisplayText =
    "Tastlin braucht eine grafische Sitzung: weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt.";

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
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
    // Outside a full desktop session Qt knows only hicolor, which has no file-type icons.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QStringLiteral("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));

    // Listening starts before the name is claimed: a request sent as soon as the name appears waits in
    // the connection until the event loop runs, by which time the controller exists.
    std::unique_ptr<LauncherController> controller;
    Bus bus;
    bus.listen(
        [&controller](const QString& text) {
            if (controller) controller->showRequest(text);
        },
        [&controller] {
            if (controller) controller->dumpState();
        });
    switch (bus.claimName()) {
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

    controller = std::make_unique<LauncherController>();
    controller->setKeyDispatch(std::make_unique<LauncherKeyDispatch>(*controller));
    controller->setResultActions(std::make_unique<LauncherActions>(*controller));
    // The settings window is made on the first request and shown again on each later one.
    std::unique_ptr<SettingsWindow> settings;
    const NotificationHub::Token settingsRequests =
        NotificationHub::shared().observe(NotificationName::TastlinOpenSettings, [&settings](const std::any&) {
            if (!settings) settings = std::make_unique<SettingsWindow>();
            settings->present();
        });
    const int status = app->exec();
    NotificationHub::shared().remove(settingsRequests);
    settings.reset();
    controller.reset();
    return status;
}

} // namespace WindowedStart
