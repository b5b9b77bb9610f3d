/*
 * Feeds hand-made window owners to describeApplication and compares the pid, name, desktop id and
 * icon it returns. The entries are loaded from one folder with a fixed locale, so neither the
 * shared table nor the language of the machine plays a part. The rows remove one piece of evidence
 * after another, which fixes the order of the fallbacks.
 */
#include "Platform/Desktop/ProcessTable.h"
#include "Platform/Desktop/DesktopEntries.h"
#include "support/TestApplications.h"

#include <gtest/gtest.h>

namespace {

// Which application a window's process is, from a small applications folder.
TEST(ApplicationOfAWindow, comesFromItsDesktopEntryElseFromTheWindowOrProgram) {
    const QString folder = TestApplications::userFolder();
    // The program example-editor appears in none of the rows, so this entry can be found through
    // the window's class or instance but not through its executable.
    TestApplications::write(folder + "/org.example.Editor.desktop",
                            "Name=Editor\nName[de]=Textbearbeitung\n"
                            "Exec=/usr/bin/example-editor %F\nIcon=accessories-text-editor\n"
                            "StartupWMClass=ExampleEditor\n");
    // Exec is a bare name here, while the row gives /usr/lib/viewer/viewer-bin, so the match has
    // to work on the file name. There is no German name, and the plain Name is used.
    TestApplications::write(folder + "/viewer.desktop", "Name=Bildbetrachter\nExec=viewer-bin\n"
                                                        "Icon=/opt/viewer/icon.png\n");
    const DesktopEntries entries = DesktopEntries::load({folder}, "de_DE");

    const struct {
        const char* behaviour;
        ProcessTableDetail::WindowOwner owner;
        const char* name;
        // Empty means that no entry was found; the name may still be filled from the window or the
        // program.
        std::optional<QString> desktopID;
        const char* icon;
    } rows[] = {
        {"the window class finds the entry",
         {7, "editor", "ExampleEditor", ""},
         "Textbearbeitung",
         QString("org.example.Editor.desktop"),
         "accessories-text-editor"},
        {"else the executable finds it",
         {8, "", "", "/usr/lib/viewer/viewer-bin"},
         "Bildbetrachter",
         QString("viewer.desktop"),
         "/opt/viewer/icon.png"},
        {"without an entry the class names it", {9, "xterm", "XTerm", "/usr/bin/xterm"}, "XTerm", {}, ""},
        {"then the instance", {9, "xterm", "", "/usr/bin/xterm"}, "xterm", {}, ""},
        {"then the program's file name", {9, "", "", "/usr/bin/xterm"}, "xterm", {}, ""},
        {"with nothing known the name stays empty", {9, "", "", ""}, "", {}, ""},
    };
    for (const auto& row : rows) {
        const auto app = ProcessTableDetail::describeApplication(row.owner, entries);
        EXPECT_EQ(app.pid, row.owner.pid) << row.behaviour;
        EXPECT_EQ(app.name, QString::fromUtf8(row.name)) << row.behaviour;
        EXPECT_EQ(app.desktopID, row.desktopID) << row.behaviour;
        // The icon is handed on as the entry writes it, be it a theme name or a path, and is empty
        // without an entry.
        EXPECT_EQ(app.icon, QString::fromUtf8(row.icon)) << row.behaviour;
    }
}

} // namespace
