#pragma once

#include <QImage>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace tesseract {
class TessBaseAPI;
}

// Text recognition with Tesseract in German and English. The engine is loaded on first use and kept:
// loading the language data costs far more than one recognition. Calls may come from any thread; they
// take turns on the one engine.
class TextRecognizer {
public:
    TextRecognizer();
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // The lines found, top to bottom, joined by line feeds; none when the image holds no text or the
    // engine cannot be loaded.
    std::optional<QString> recognise(const QImage& image);
    // Loads the engine now (false when the language data is missing).
    bool load();

    static TextRecognizer& shared();
    static constexpr const char* languages = "deu+eng";

private:
    explicit TextRecognizer(bool endAtExit);
    void unload();

    bool endAtExit_ = false;
    std::mutex lock_;
    std::unique_ptr<tesseract::TessBaseAPI> engine_;
    bool tried_ = false;
    bool loadLocked();
};
