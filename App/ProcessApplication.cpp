/*
 * Names the application, then builds a QCoreApplication or, for gui, a QApplication.
 */
#include "App/ProcessApplication.h"

#include <QApplication>

namespace ProcessApplication {

std::unique_ptr<QCoreApplication> make(int& argc, char** argv, bool gui) {
    QCoreApplication::setApplicationName(QStringLiteral("Tastlin"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korlumenwerk.de"));
    if (!gui) return std::make_unique<QCoreApplication>(argc, argv);
    // A platform set by the user is kept. The variable has to be set before the QApplication
    // exists, since its constructor picks the platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace ProcessApplication
