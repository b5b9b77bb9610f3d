// What one preview costs on the worker: the head of a 50 MB text file, a 4000 × 3000 photo-sized PNG, a
// folder of 10,000 entries, a card for a binary file, and a PDF's first page when pdftoppm is installed.
// Runs in a temporary home.
#include "Core/Files/FilePreview.h"
#include "Platform/Desktop/FileTransfer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Empty until main has made the temporary directory; the fixtures below build their paths from it,
// so they may only be called from a running benchmark.
QString root;

// Returns the path of the text file and writes it on the first call only. The library may call a
// benchmark function several times while it settles on an iteration count, and the exists check
// spares those calls the writing.
QString largeText() {
    const QString path = root + QStringLiteral("/gross.log");
    if (QFileInfo::exists(path)) return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return path;
    const QByteArray block = QByteArray("eine Zeile Protokoll mit etwas Text darin\n").repeated(10'000);
    // The limit is 52,428,800 bytes. A block is 42 bytes times 10,000, so the loop ends after 125
    // blocks with 52,500,000 bytes.
    while (file.size() < qint64(50) << 20)
        file.write(block);
    return path;
}

QString photo() {
    const QString path = root + QStringLiteral("/foto.png");
    if (QFileInfo::exists(path)) return path;
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    image.save(path, "PNG");
    return path;
}

// Files of one byte each, datei0.txt to datei9999.txt. The check looks at the folder alone, so its
// contents are not counted again on a later call.
QString bigFolder() {
    const QString path = root + QStringLiteral("/viele");
    if (QFileInfo::exists(path)) return path;
    QDir().mkpath(path);
    for (int i = 0; i < 10'000; ++i) {
        QFile file(path + QStringLiteral("/datei%1.txt").arg(i));
        if (file.open(QIODevice::WriteOnly)) file.write("x");
    }
    return path;
}

void headOfA50MBText(benchmark::State& state) {
    // The file is made before the loop over state starts, so writing it is not part of the
    // measured time. The other fixtures are used in the same way.
    const QString path = largeText();
    const FilePreview::Limits limits;
    for (auto _ : state)
        benchmark::DoNotOptimize(FilePreview::load(path, limits).text.size());
}
BENCHMARK(headOfA50MBText)->Unit(benchmark::kMillisecond);

void photoOf4000x3000(benchmark::State& state) {
    const QString path = photo();
    const FilePreview::Limits limits;
    for (auto _ : state)
        benchmark::DoNotOptimize(FilePreview::load(path, limits).image.width());
}
BENCHMARK(photoOf4000x3000)->Unit(benchmark::kMillisecond);

void folderOf10000Entries(benchmark::State& state) {
    const QString path = bigFolder();
    const FilePreview::Limits limits;
    for (auto _ : state)
        benchmark::DoNotOptimize(FilePreview::load(path, limits).entries.size());
}
BENCHMARK(folderOf10000Entries)->Unit(benchmark::kMillisecond);

void cardOfABinaryFile(benchmark::State& state) {
    const QString path = root + QStringLiteral("/daten.bin");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(100'000, '\0'));
    // Closing flushes the buffered bytes, so that load reads the complete file through its path.
    file.close();
    const FilePreview::Limits limits;
    for (auto _ : state)
        benchmark::DoNotOptimize(FilePreview::load(path, limits).kindLabel.size());
}
BENCHMARK(cardOfABinaryFile)->Unit(benchmark::kMicrosecond);

void firstPageOfAPDF(benchmark::State& state) {
    // The other benchmarks use default-constructed limits; this one needs standard(), whose
    // pdftoppm entry tells whether the tool can be used.
    const FilePreview::Limits limits = FilePreview::Limits::standard();
    if (limits.pdftoppm.isEmpty()) {
        state.SkipWithError("pdftoppm is not installed");
        // After SkipWithError the function must return without entering the measuring loop.
        return;
    }
    const QString path = root + QStringLiteral("/seite.pdf");
    QFile file(path);
    const QByteArray stream = "0 0 1 rg 100 100 395 642 re f";
    // A one-page PDF put together by hand. /Length is taken from the stream itself, 29 bytes here,
    // so the drawing commands can be changed without correcting a number. They fill a blue
    // rectangle from (100, 100) to (495, 742), which leaves a margin of 100 points on the 595 ×
    // 842 page.
    QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                     "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                     "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>\nendobj\n"
                     "4 0 obj\n<< /Length " +
                     QByteArray::number(stream.size()) + " >>\nstream\n" + stream +
                     "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
    if (file.open(QIODevice::WriteOnly)) file.write(pdf);
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(FilePreview::load(path, limits).image.width());
}
BENCHMARK(firstPageOfAPDF)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/tastlin-bench-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name
    // afterwards, and everything below relies on that.
    if (!::mkdtemp(pattern.data())) return 1;
    root = QFile::decodeName(pattern);
    qputenv("HOME", pattern + "/home");
    qputenv("XDG_RUNTIME_DIR", pattern + "/run");
    QDir().mkpath(root + QStringLiteral("/home"));
    QDir().mkpath(root + QStringLiteral("/run"));
    // Qt expects the runtime directory to be accessible to its owner alone; the execute bit is
    // what allows entering it.
    QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // mkdtemp leaves removal to its caller, so the fixtures go here, after the last benchmark has
    // run.
    FileTransfer::removeTree(root);
    return 0;
}
