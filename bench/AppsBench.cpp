// The application and recent-document sources on a desktop-sized fixture: 400 desktop entries and a
// recently-used list of 1000 bookmarks (the size GLib trims it to is far smaller; this is the worst case).
#include "Core/Files/RecentDocuments.h"
#include "Platform/Desktop/DesktopEntries.h"
#include "Platform/Desktop/RecentFiles.h"
#include "Providers/AppProvider.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

namespace {

// The fixture picks from this list with i % 10, so it needs at least ten entries. Over 400 desktop
// files each name comes up 40 times, told apart by the number put behind it.
const char* const words[] = {"Files",        "Firefox", "Text Editor", "Terminal", "Calculator",
                             "Image Viewer", "Music",   "Settings",    "Disks",    "Document Scanner"};

// Makes the missing parent folders first, since QFile creates the file but not the path to it. A
// file that cannot be opened is left out silently. The data is flushed when the QFile goes out of
// scope.
void write(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(contents);
}

struct Fixture {
    QTemporaryDir root;
    QString applications;
    DesktopEntry editor;

    // The order matters: the desktop files are on disk and the environment points to them before
    // reloadShared() runs, and storePath() is asked for only after XDG_DATA_HOME has moved into
    // the temporary folder.
    Fixture() {
        applications = root.path() + QStringLiteral("/share/applications");
        for (int i = 0; i < 400; ++i) {
            const QByteArray name = QByteArray(words[i % 10]) + " " + QByteArray::number(i);
            write(applications + QStringLiteral("/org.example.app%1.desktop").arg(i),
                  "[Desktop Entry]\nType=Application\nName=" + name + "\nName[de]=" + name +
                      " (de)\nComment=Something\nExec=app" + QByteArray::number(i) +
                      " %U\nIcon=app\nCategories=Utility;\nMimeType=text/plain;\n");
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + QStringLiteral("/share")));
        // This folder is never created, so the machine's own applications stay out of the count.
        // Leaving the variable empty would not do: the XDG rules then fall back to the system
        // folders.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(root.path() + QStringLiteral("/none")));
        DesktopEntries::reloadShared();

        QByteArray xbel = "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\" "
                          "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">\n";
        for (int i = 0; i < 1000; ++i) {
            const QString path = root.path() + QStringLiteral("/docs/file%1.txt").arg(i);
            // Only even numbers get a file, so 500 bookmarks lead to an existing document and 500
            // to a missing one.
            if (i % 2 == 0) write(path, "x");
            // Every third bookmark names gedit, 334 in all; 167 of these (i divisible by 6) also
            // have their file. The others name one of the fixture's programs, for example app0 for
            // i = 400. The day 10 + i % 18 runs from 10 to 27, so it has two digits without
            // padding.
            const QByteArray program = i % 3 == 0 ? "gedit" : "app" + QByteArray::number(i % 400);
            xbel += "<bookmark href=\"" + QUrl::fromLocalFile(path).toEncoded() +
                    "\" added=\"2026-01-01T00:00:00Z\" modified=\"2026-01-01T00:00:00Z\"><info><metadata "
                    "owner=\"http://freedesktop.org\"><bookmark:applications><bookmark:application name=\"" +
                    program + "\" exec=\"&apos;" + program + " %u&apos;\" modified=\"2026-01-" +
                    QByteArray::number(10 + i % 18) +
                    "T00:00:00Z\" count=\"1\"/>"
                    "</bookmark:applications></metadata></info></bookmark>\n";
        }
        write(RecentFiles::storePath(), xbel + "</xbel>\n");
        // This entry is built by hand and is not among the 400 files; its command is the gedit
        // that the bookmarks name.
        editor.id = QStringLiteral("org.gnome.gedit.desktop");
        editor.name = QStringLiteral("Texteditor");
        editor.exec = QStringLiteral("gedit %U");
    }
};

// Built on the first call and kept until the program ends, together with its temporary folder.
// Each benchmark calls it before its loop, so the setup is not timed.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void loadDesktopEntries(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(DesktopEntries::load({f.applications}, QStringLiteral("de_DE")));
}
BENCHMARK(loadDesktopEntries)->Unit(benchmark::kMillisecond);

void matchApplications(benchmark::State& state) {
    fixture();
    // Called once before the loop, so that work done only on a first call stays out of the figure.
    AppProvider::apps();
    for (auto _ : state)
        benchmark::DoNotOptimize(AppProvider::matches(QStringLiteral("te")));
}
BENCHMARK(matchApplications)->Unit(benchmark::kMicrosecond);

void recentDocumentsOfOneApplication(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(RecentDocuments::forApplication(f.editor, 10));
}
BENCHMARK(recentDocumentsOfOneApplication)->Unit(benchmark::kMillisecond);

void readRecentFiles(benchmark::State& state) {
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(RecentFiles::read(RecentFiles::storePath()));
}
BENCHMARK(readRecentFiles)->Unit(benchmark::kMillisecond);

} // namespace
