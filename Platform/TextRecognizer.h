#pragma once

#include <QImage>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace tesseract {
class TessBaseAPI;
}

// Text recognition with Tesseract in German and English. The library is opened on first use, not linked:
// it brings some thirty libraries of its own that every process would otherwise load at start, and most
// processes (every command line) never recognise anything. The engine is loaded on first use and kept:
// loading the language data costs far more than one recognition. Calls may come from any thread; they
// take turns on the one engine.
class TextRecognizer {
public:
    TextRecognizer();
    // Opens the given library in place of Tesseract's (tests: one that is missing or is another).
    explicit TextRecognizer(QString library);
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // The lines found, top to bottom, joined by line feeds; none when the image holds no text or the
    // engine cannot be loaded.
    std::optional<QString> recognise(const QImage& image);
    // Loads the engine now (false when the library or the language data is missing).
    bool load();

    static TextRecognizer& shared();
    static constexpr const char* languages = "deu+eng";
    static constexpr const char* libraryName = "libtesseract.so.5";

private:
    // The library's functions this class calls, looked up when it is opened.
    struct Calls;

    TextRecognizer(QString library, bool endAtExit);
    void unload();

    QString library_;
    bool endAtExit_ = false;
    std::mutex lock_;
    std::unique_ptr<Calls> calls_;
    tesseract::TessBaseAPI* engine_ = nullptr;
    bool tried_ = false;
    bool loadLocked();
};
