#include "App/Diagnostics/KeyRouteCheck.h"
#include "Core/Clipboard/SecureStore.h"
#include "Core/Clipboard/Snippets.h"
#include "Core/Search/Frecency.h"
#include "Core/Search/SearchEngine.h"
#include "Platform/Clock.h"
#include "Platform/Console.h"
#include "UI/Launcher/LauncherController.h"
#include "UI/Launcher/LauncherKeyDispatch.h"
#include "UI/Settings/KeyPopUpButton.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/ShortcutRecorder.h"
#include "doubles/Platform/Storage/FakeKeychain.h"
#include "doubles/Platform/X11/FakeWindowSystem.h"
#include "support/AnsweringSource.h"
#include "support/QuietController.h"
#include "support/TestSecureStore.h"

#include <QFile>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// The keyboard diagnostics over a panel with one quiet source, with or without the panel's key handling
// and with or without a settings window.
struct KeyRun {
    int status = -1;
    QStringList printed;
};

KeyRun runWith(bool panelKeys, bool settingsWindow) {
    auto clock = std::make_shared<ManualClock>(1.8e9);
    auto source = std::make_shared<AnsweringSource>(
        ProviderID::files, [](const QString&, QueryMode) { return QList<SearchHit>(); });
    LauncherController controller(quietServices({source}, QStringLiteral("key-test-frecency.json"), clock));
    if (panelKeys) controller.setKeyDispatch(std::make_unique<LauncherKeyDispatch>(controller));

    KeyRouteCheck::Seams seams = KeyRouteCheck::Seams::standard();
    if (!settingsWindow) seams.makeSettings = [] { return std::unique_ptr<SettingsWindow>(); };
    KeyRun run;
    Console::setCapture([&run](const QString& line) { run.printed << line; });
    run.status = KeyRouteCheck::run(controller, seams);
    Console::setCapture({});
    controller.hide(false);
    return run;
}

TEST(KeyDiagnostics, aMissingPieceFailsTheVerdictWithItsOwnLine) {
    const struct {
        bool panelKeys;
        bool settingsWindow;
        QStringList lines;
    } rows[] = {
        // A panel whose keys nobody handles: Strg+, is neither taken nor does it ask for the settings.
        {false,
         true,
         {"  Strg+,   angenommen: NEIN   Einstellungen angefordert: NEIN",
          "     -> Der Fehler liegt bei UNS, nicht am Tastendruck.",
          "  Strg+J   angenommen: nein (richtig)"}},
        // No settings window: its checks measure nothing, the panel's own still pass.
        {true,
         false,
         {"  Strg+,   angenommen: ja   Einstellungen angefordert: ja",
          "  Einstellungsfenster liess sich nicht aufbauen — Test misst nichts"}},
    };
    for (const auto& row : rows) {
        const KeyRun run = runWith(row.panelKeys, row.settingsWindow);
        const std::string printed = run.printed.join('\n').toStdString();
        EXPECT_EQ(run.status, 1) << printed;
        for (const QString& line : row.lines)
            EXPECT_TRUE(run.printed.contains(line)) << line.toStdString() << "\n" << printed;
        EXPECT_EQ(run.printed.last(), "\nDEFEKT — siehe oben");
        // The run went on to its end: the permission watcher still ended its dialog.
        EXPECT_TRUE(std::any_of(run.printed.begin(), run.printed.end(), [](const QString& line) {
            return line.endsWith("durch den Waechter (richtig)");
        })) << printed;
    }
}

// The Tab round lists what it visits as a person names it: no internal class name for a control that has a
// label, nor for the tab bar.
TEST(KeyDiagnostics, controlsWithoutATitleAreNamedByTheirLabel) {
    const std::unique_ptr<SettingsWindow> settings = KeyRouteCheck::Seams::standard().makeSettings();
    ASSERT_TRUE(settings && settings->tabs());
    settings->tabs()->setCurrentIndex(0);
    QWidget unnamed(settings.get());
    const struct {
        const char* behaviour;
        QWidget* control;
        QString name;
    } rows[] = {
        {"the preview pop-up by its label", settings->quickLookPopup(), "Vorschau"},
        {"a shortcut recorder by its row", settings->clipboardRecorder(), "Zwischenablage öffnen"},
        {"the tab bar by its chosen tab", settings->tabs()->tabBar(), "Reiter Allgemein"},
        {"a control nothing names by its class", &unnamed, "QWidget"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(row.control) << row.behaviour;
        EXPECT_EQ(KeyRouteCheck::controlName(settings.get(), row.control), row.name) << row.behaviour;
    }
}

// The probes paste into a stored snippet and press Tab in it; the snippet on disk is never rewritten.
TEST(KeyDiagnostics, theProbesLeaveTheStoredSnippetsUntouched) {
    auto keychain = std::make_shared<FakeKeychain>();
    TestSecureStore::open(keychain);
    Snippets::resetForTesting();
    Snippets::save(
        {Snippet{QStringLiteral("gruss"), QStringLiteral("Gruss"), QStringLiteral("Viele Gruesse")}});
    const QString path = SecureStore::directory() + QStringLiteral("/") + Snippets::fileName;
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray sealed = before.readAll();

    const KeyRun run = runWith(true, true);
    EXPECT_TRUE(std::any_of(run.printed.begin(), run.printed.end(), [](const QString& line) {
        return line.startsWith("  Textbaustein: Pruefstand lebt");
    })) << run.printed.join('\n').toStdString();
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), sealed);
    TestSecureStore::close();
    Snippets::resetForTesting();
}

} // namespace
