// The preview on a real desktop (an X server with openbox): it opens beside the panel without taking the
// keyboard from it, so what the user types next still lands in the search field.
#include "Platform/Storage/AppPaths.h"
#include "doubles/Platform/X11/FakePasteboard.h"
#include "Platform/Desktop/DesktopWindowSystem.h"
#include "UI/Launcher/LauncherActions.h"
#include "UI/Launcher/LauncherController.h"
#include "UI/Launcher/LauncherPanel.h"
#include "UI/Launcher/QuickLookPreview.h"
#include "doubles/UI/ScriptedAlert.h"
#include "support/AnsweringSource.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Runs the real controller, panel and preview under the window manager. The alert, the pasteboard,
// the clock and the source of hits are test doubles.
TEST(QuickLookPreviewOnTheDesktop, opensBesideThePanelAndLeavesItTheKeyboard) {
    auto windows = std::make_shared<DesktopWindowSystem>();
    // Who gets the keyboard when a window opens is up to the window manager, so without one the
    // rest would prove nothing.
    ASSERT_TRUE(windows->windowManagerRunning());
    const QString home = AppPaths::home();
    const QString text = TestSupport::writeFile(home + "/Notizen/einkauf.txt", "Milch\nBrot\n");
    const QString picture = TestSupport::writeFile(home + "/Bilder/blau.png", TestSupport::pngOf(300, 200));
    // The answer ignores the query, so "e" and later "ei" both list the same two files. The lambda
    // holds the paths by reference, which is why they are declared before the source and the
    // controller that uses it.
    auto source = std::make_shared<AnsweringSource>(ProviderID::files, [&](const QString&, QueryMode) {
        return QList<SearchHit>{makeHit(text, "einkauf.txt", 5000, ProviderID::files, home + "/Notizen"),
                                makeHit(picture, "blau.png", 4000, ProviderID::files, home + "/Bilder")};
    });
    auto clock = std::make_shared<ManualClock>(1.8e9);
    LauncherController::Services services = LauncherController::Services::standard();
    services.windows = windows;
    services.clock = clock;
    services.engine = std::make_unique<SearchEngine>(QList<std::shared_ptr<Provider>>{source},
                                                     Frecency::named(QStringLiteral("preview-frecency.json"), clock),
                                                     clock);
    // The services are moved into the controller, engine included, and must not be used here
    // afterwards.
    LauncherController controller(std::move(services));
    LauncherActions::Services actionServices = LauncherActions::Services::standard();
    actionServices.alert = std::make_shared<ScriptedAlert>();
    actionServices.pasteboard = std::make_shared<FakePasteboard>();
    auto owned = std::make_unique<LauncherActions>(controller, actionServices);
    // The reference is taken before ownership passes to the controller, because the unique_ptr is
    // empty after the move. It must not be used once the controller is gone.
    LauncherActions& actions = *owned;
    controller.setResultActions(std::move(owned));

    controller.show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return controller.panel()->isActiveWindow(); }));
    controller.field()->setText(QStringLiteral("e"));
    // QLineEdit::setText emits no textEdited signal, so the change is reported to the controller
    // by hand.
    controller.controlTextDidChange();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return controller.results().size() == 2; }));

    actions.toggleQuickLook();
    QuickLookPreview& preview = actions.preview();
    // shown() has no value until something is displayed, so it is tested before its path is read.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return preview.shown() && preview.shown()->path == text; }));
    // Give the window manager its turn to map the preview and settle the keyboard.
    TestSupport::waitUntil([] { return false; }, 0.5);
    EXPECT_TRUE(actions.quickLookVisible()); // so the first Esc is the preview's
    EXPECT_FALSE(preview.isFrontmost()) << "the preview leaves the keyboard in the field";
    EXPECT_TRUE(controller.panel()->isVisible());
    // This asks the desktop which window holds the keyboard, in addition to what Qt believes about
    // its own windows.
    EXPECT_EQ(windows->keyboardHolder()->window, static_cast<std::uint32_t>(controller.panel()->winId()));
    EXPECT_FALSE(preview.frameGeometry().intersects(controller.panel()->frameGeometry()))
        << preview.frameGeometry().x() << "," << preview.frameGeometry().y() << " " << preview.frameGeometry().width() << "x" << preview.frameGeometry().height() << " panel " << controller.panel()->frameGeometry().x() << "," << controller.panel()->frameGeometry().y() << " " << controller.panel()->frameGeometry().width() << "x" << controller.panel()->frameGeometry().height();

    // The next key goes into the field, and ↓ there moves the preview along.
    QProcess xdotool;
    // xdotool types through the X server, so the letter goes to whichever window really has the
    // focus. A Qt event sent straight to the field would arrive even if the preview had taken the
    // keyboard.
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("i")});
    ASSERT_TRUE(xdotool.waitForFinished(10000));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return controller.fieldText() == QStringLiteral("ei"); }))
        << controller.fieldText().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return controller.results().size() == 2; }));
    // One row down from the text file is the picture, and the open preview has to follow without
    // being toggled again.
    controller.moveSelection(1);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return preview.shown() && preview.shown()->path == picture; }));

    controller.hide(false);
    // Hiding the panel must take the preview with it, or it would be left alone on the desktop.
    EXPECT_FALSE(actions.quickLookVisible());
}

} // namespace
