/*
 * Assembles a launcher controller from the standard services, with the engine replaced by one over
 * all registry sources.
 */
#include "App/RealLauncher.h"

#include "App/ProviderRegistry.h"
#include "UI/Launcher/LauncherActions.h"
#include "UI/Launcher/LauncherController.h"
#include "UI/Launcher/LauncherKeyDispatch.h"

namespace RealLauncher {

std::unique_ptr<LauncherController> make() {
    LauncherController::Services services = LauncherController::Services::standard();
    services.engine = std::make_unique<SearchEngine>(ProviderRegistry::makeAll());
    auto controller = std::make_unique<LauncherController>(std::move(services));
    // Both helpers take a reference to the controller, so it must exist first; returning the
    // unique_ptr does not move the object itself.
    controller->setKeyDispatch(std::make_unique<LauncherKeyDispatch>(*controller));
    controller->setResultActions(std::make_unique<LauncherActions>(*controller));
    return controller;
}

} // namespace RealLauncher
