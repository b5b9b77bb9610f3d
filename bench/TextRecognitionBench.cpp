// Text recognition of a full-screen screenshot (1920 × 1080) of a text window, with the engine already
// loaded, as after the first capture of a session. The first load of the language data is reported too.
#include "Platform/TextRecognizer.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// A text editor's window: a title bar, a side bar and a page of ordinary German prose at 14 px.
QImage screenOfText() {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(246, 245, 244));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1920, 38, QColor(225, 222, 219));
    painter.fillRect(0, 38, 260, 1042, QColor(235, 233, 231));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(20, 25, QStringLiteral("Bericht über das dritte Quartal – Texteditor"));
    const QStringList side{QStringLiteral("Dokumente"), QStringLiteral("Bilder"), QStringLiteral("Downloads"),
                           QStringLiteral("Schreibtisch"), QStringLiteral("Musik")};
    for (int i = 0; i < side.size(); ++i) painter.drawText(24, 80 + i * 28, side[i]);
    const QStringList prose{
        QStringLiteral("Im dritten Quartal sind die Umsätze gegenüber dem Vorjahr um zwölf Prozent gestiegen."),
        QStringLiteral("Die größten Zuwächse kamen aus dem Versand nach Österreich und in die Schweiz."),
        QStringLiteral("Für das nächste Jahr planen wir zwei neue Lager in Köln und in Düsseldorf."),
        QStringLiteral("Rechnungen bitte bis zum 15. Oktober an buchhaltung@example.org schicken."),
    };
    int y = 80;
    for (int line = 0; y < 1060; ++line, y += 24) painter.drawText(300, y, prose[line % prose.size()]);
    return image;
}

void recogniseFullScreen(benchmark::State& state) {
    const QImage image = screenOfText();
    TextRecognizer& recognizer = TextRecognizer::shared();
    recognizer.load();
    qsizetype characters = 0;
    for (auto _ : state) {
        const std::optional<QString> text = recognizer.recognise(image);
        characters = text ? text->size() : 0;
        benchmark::DoNotOptimize(characters);
    }
    state.counters["characters"] = static_cast<double>(characters);
}
BENCHMARK(recogniseFullScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();
    TextRecognizer::shared().load();
    std::printf("engine load (deu+eng): %lld ms\n", static_cast<long long>(timer.elapsed()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
