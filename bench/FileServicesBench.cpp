// What the file services cost on this machine: the count on disk of the index check over a generated
// tree, the uninstaller's size walk and listing, copies that never overwrite, a move across file systems
// (/dev/shm where it is a file system of its own), with a sparse disk image too, and moving to the Trash.
// Runs in a temporary home.
#include "Core/Files/FileOperations.h"
#include "Core/Health/IndexWatch.h"
#include "Core/System/AppUninstaller.h"
#include "Platform/Desktop/FileTransfer.h"
#include "Platform/Desktop/Trash.h"
#include "Platform/Storage/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

QString root;

void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(contents);
}

// `files` files in folders of 100, ten folders per level.
QString makeTree(const QString& name, int files) {
    const QString tree = root + QLatin1Char('/') + name;
    if (QFileInfo::exists(tree)) return tree;
    for (int i = 0; i < files; ++i) {
        const QString folder = tree + QStringLiteral("/d%1/e%2").arg(i / 1000).arg((i / 100) % 10);
        if (i % 100 == 0) QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/datei%1.txt").arg(i), "inhalt");
    }
    return tree;
}

void countOnDiskOf100000Files(benchmark::State& state) {
    const QString tree = makeTree(QStringLiteral("zaehlen"), 100'000);
    int counted = 0;
    for (auto _ : state)
        counted = IndexWatch::countOnDisk({tree});
    state.counters["items"] = counted;
}
BENCHMARK(countOnDiskOf100000Files)->Unit(benchmark::kMillisecond);

void uninstallerSizeOfAHugeFolder(benchmark::State& state) {
    const QString tree = makeTree(QStringLiteral("zaehlen"), 100'000);
    std::int64_t bytes = 0;
    for (auto _ : state)
        bytes = AppUninstaller::size(tree); // stops after 20,001 entries
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(uninstallerSizeOfAHugeFolder)->Unit(benchmark::kMillisecond);

void uninstallerListingInABusyHome(benchmark::State& state) {
    // 2000 entries in each folder searched, two of them the application's, and 500 other installed
    // applications.
    for (const QString& folder :
         {AppPaths::dataHome(), AppPaths::cacheHome(), AppPaths::configHome(), AppPaths::stateHome()}) {
        QDir().mkpath(folder);
        for (int i = 0; i < 2000; ++i)
            writeFile(folder + QStringLiteral("/org.other.App%1.conf").arg(i), "x");
        writeFile(folder + QStringLiteral("/org.example.Zeichner.conf"), "x");
        writeFile(folder + QStringLiteral("/zeichner.log"), "x");
    }
    const QString entry = AppPaths::dataHome() + QStringLiteral("/applications/org.example.Zeichner.desktop");
    QDir().mkpath(QFileInfo(entry).path());
    // 500 other installed applications: each listing proves ownership against all of them.
    for (int i = 0; i < 500; ++i)
        writeFile(QFileInfo(entry).path() + QStringLiteral("/org.other.App%1.desktop").arg(i),
                  "[Desktop Entry]\nType=Application\nName=Anderes " + QByteArray::number(i) +
                      "\nExec=env A=1 sh -c \"/usr/bin/anderes" + QByteArray::number(i) + " --x\" %U\n");
    // The user's own program, so that the name pass and the check of its folder run as well.
    const QString program = QDir::homePath() + QStringLiteral("/Programme/zeichner/zeichner");
    QDir().mkpath(QFileInfo(program).path());
    writeFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(entry, "[Desktop Entry]\nType=Application\nName=Zeichner\nExec=" + program.toUtf8() + " %F\n");
    qsizetype items = 0;
    for (auto _ : state) {
        const AppUninstaller::Checked checked = AppUninstaller::check(entry);
        items = AppUninstaller::related(entry, checked.bundleID).size();
    }
    state.counters["items"] = double(items);
}
BENCHMARK(uninstallerListingInABusyHome)->Unit(benchmark::kMillisecond);

void copyingAFolderOf1000Files(benchmark::State& state) {
    const QString tree = makeTree(QStringLiteral("kopieren"), 1000);
    const QString target = root + QStringLiteral("/kopie");
    for (auto _ : state) {
        FileTransfer::copy(tree, target);
        state.PauseTiming();
        FileTransfer::removeTree(target);
        state.ResumeTiming();
    }
}
BENCHMARK(copyingAFolderOf1000Files)->Unit(benchmark::kMillisecond);

// A fresh folder in /dev/shm when that is a file system of its own, or nothing (the benchmark is skipped).
QString otherFileSystem(benchmark::State& state) {
    struct stat shm, here;
    QByteArray pattern = "/dev/shm/tastlin-bench-XXXXXX";
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(root).constData(), &here) != 0 ||
        shm.st_dev == here.st_dev || !::mkdtemp(pattern.data())) {
        state.SkipWithError("/dev/shm is no file system of its own here");
        return {};
    }
    return QString::fromUtf8(pattern);
}

void movingAFolderOf1000FilesAcrossFileSystems(benchmark::State& state) {
    const QString remote = otherFileSystem(state);
    if (remote.isEmpty()) return;
    const QString tree = makeTree(QStringLiteral("wandern"), 1000);
    const QString away = remote + QStringLiteral("/wandern");
    for (auto _ : state) {
        FileTransfer::move(tree, away);
        state.PauseTiming();
        FileTransfer::move(away, tree);
        state.ResumeTiming();
    }
    FileTransfer::removeTree(remote);
}
BENCHMARK(movingAFolderOf1000FilesAcrossFileSystems)->Unit(benchmark::kMillisecond);

// A 200 MB disk image with data only at both ends: the holes should cost neither time nor space.
void movingASparse200MBFileAcrossFileSystems(benchmark::State& state) {
    const QString remote = otherFileSystem(state);
    if (remote.isEmpty()) return;
    const QString image = root + QStringLiteral("/platte.img"), away = remote + QStringLiteral("/platte.img");
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || file.write("anfang") != 6 || !file.resize(200 << 20)) return;
    file.close();
    struct stat moved {};
    for (auto _ : state) {
        FileTransfer::move(image, away);
        state.PauseTiming();
        ::stat(QFile::encodeName(away).constData(), &moved);
        FileTransfer::move(away, image);
        state.ResumeTiming();
    }
    state.counters["allocatedMB"] = double(moved.st_blocks) * 512 / (1 << 20);
    FileTransfer::removeTree(remote);
}
BENCHMARK(movingASparse200MBFileAcrossFileSystems)->Unit(benchmark::kMillisecond);

void movingAFileToTheTrash(benchmark::State& state) {
    const QString file = root + QStringLiteral("/weg.txt");
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(file, "x");
        state.ResumeTiming();
        benchmark::DoNotOptimize(Trash::moveToTrash(file));
    }
}
BENCHMARK(movingAFileToTheTrash)->Unit(benchmark::kMicrosecond);

void movingFilesOfDistinctNamesToTheTrash(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = root + QStringLiteral("/einzeln%1.txt").arg(++n);
        writeFile(file, "x");
        state.ResumeTiming();
        benchmark::DoNotOptimize(Trash::moveToTrash(file));
    }
}
BENCHMARK(movingFilesOfDistinctNamesToTheTrash)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/tastlin-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) return 1;
    root = QFile::decodeName(pattern);
    qputenv("HOME", pattern + "/home");
    qputenv("XDG_DATA_HOME", pattern + "/home/.local/share");
    qputenv("XDG_CONFIG_HOME", pattern + "/home/.config");
    qputenv("XDG_CACHE_HOME", pattern + "/home/.cache");
    qputenv("XDG_STATE_HOME", pattern + "/home/.local/state");
    QDir().mkpath(root + QStringLiteral("/home"));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FileTransfer::removeTree(root);
    return 0;
}
