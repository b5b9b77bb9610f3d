#include "Platform/TextRecognizer.h"

#include "Platform/Log.h"
#include "Platform/RuntimeLibrary.h"

// Types and constants only: the functions are looked up in the library once it is opened.
#include <tesseract/capi.h>

#include <cstdlib>

namespace {

// The log lines of this component.
QString missingLanguageDataText() {
    return QStringLiteral("Texterkennung nicht verfuegbar: Sprachdaten ") +
           QString::fromLatin1(TextRecognizer::languages) +
           QStringLiteral(" fehlen (tesseract-ocr-deu, tesseract-ocr-eng)");
}
QString missingLibraryText(const QString& library, const QString& reason) {
    return QStringLiteral("Texterkennung nicht verfuegbar: Bibliothek ") + library +
           QStringLiteral(" fehlt oder passt nicht (libtesseract5): ") + reason;
}

} // namespace

struct TextRecognizer::Calls {
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIInit2) init = nullptr;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIGetIterator) getIterator = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) iteratorText = nullptr;
    decltype(&TessResultIteratorNext) iteratorNext = nullptr;
    decltype(&TessResultIteratorDelete) iteratorDelete = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;

    // Opens the library and looks up every function; none (and a log line) when either fails. The
    // library is never closed: the engine's own statics live in it until the process ends.
    static std::unique_ptr<Calls> open(const QString& library) {
        RuntimeLibrary opened(library);
        auto calls = std::make_unique<Calls>();
        opened.find(calls->create, "TessBaseAPICreate");
        opened.find(calls->init, "TessBaseAPIInit2");
        opened.find(calls->setPageSegMode, "TessBaseAPISetPageSegMode");
        opened.find(calls->setImage, "TessBaseAPISetImage");
        opened.find(calls->setSourceResolution, "TessBaseAPISetSourceResolution");
        opened.find(calls->recognize, "TessBaseAPIRecognize");
        opened.find(calls->getIterator, "TessBaseAPIGetIterator");
        opened.find(calls->iteratorText, "TessResultIteratorGetUTF8Text");
        opened.find(calls->iteratorNext, "TessResultIteratorNext");
        opened.find(calls->iteratorDelete, "TessResultIteratorDelete");
        opened.find(calls->deleteText, "TessDeleteText");
        opened.find(calls->clear, "TessBaseAPIClear");
        opened.find(calls->end, "TessBaseAPIEnd");
        opened.find(calls->destroy, "TessBaseAPIDelete");
        if (!opened.complete()) {
            Log::write(missingLibraryText(library, opened.error()));
            return nullptr;
        }
        return calls;
    }
};

TextRecognizer::TextRecognizer() : TextRecognizer(QString::fromLatin1(libraryName), false) {}

TextRecognizer::TextRecognizer(QString library) : TextRecognizer(std::move(library), false) {}

TextRecognizer::TextRecognizer(QString library, bool endAtExit)
    : library_(std::move(library)), endAtExit_(endAtExit) {}

TextRecognizer::~TextRecognizer() {
    unload();
}

TextRecognizer& TextRecognizer::shared() {
    // Never destroyed as a static: Tesseract's own cache of language data is a static made during the
    // first load, so it would be gone before us. The engine is ended from an exit handler instead.
    static TextRecognizer* recognizer = new TextRecognizer(QString::fromLatin1(libraryName), true);
    return *recognizer;
}

void TextRecognizer::unload() {
    std::lock_guard guard(lock_);
    if (!engine_) return;
    calls_->end(engine_);
    calls_->destroy(engine_);
    engine_ = nullptr;
}

bool TextRecognizer::load() {
    std::lock_guard guard(lock_);
    return loadLocked();
}

bool TextRecognizer::loadLocked() {
    if (engine_) return true;
    if (tried_) return false;
    tried_ = true;
    calls_ = Calls::open(library_);
    if (!calls_) return false;
    tesseract::TessBaseAPI* engine = calls_->create();
    if (calls_->init(engine, nullptr, languages, tesseract::OEM_LSTM_ONLY) != 0) {
        calls_->destroy(engine);
        Log::write(missingLanguageDataText());
        return false;
    }
    // Screenshots mix blocks of text, menus and pictures: let the engine find the layout itself.
    calls_->setPageSegMode(engine, tesseract::PSM_AUTO);
    engine_ = engine;
    // Registered after the cache was made, so it runs before the cache goes.
    if (endAtExit_) std::atexit([] { TextRecognizer::shared().unload(); });
    return true;
}

std::optional<QString> TextRecognizer::recognise(const QImage& image) {
    if (image.isNull() || image.width() < 3 || image.height() < 3) return std::nullopt;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    std::lock_guard guard(lock_);
    if (!loadLocked()) return std::nullopt;
    calls_->setImage(engine_, grey.constBits(), grey.width(), grey.height(), 1,
                     static_cast<int>(grey.bytesPerLine()));
    // Keep Tesseract's own idea of the resolution from turning into a warning per call.
    calls_->setSourceResolution(engine_, 96);
    QStringList lines;
    if (calls_->recognize(engine_, nullptr) == 0) {
        if (tesseract::ResultIterator* it = calls_->getIterator(engine_)) {
            do {
                char* text = calls_->iteratorText(it, tesseract::RIL_TEXTLINE);
                if (!text) continue;
                const QString line = QString::fromUtf8(text).trimmed();
                calls_->deleteText(text);
                if (!line.isEmpty()) lines << line;
            } while (calls_->iteratorNext(it, tesseract::RIL_TEXTLINE));
            calls_->iteratorDelete(it);
        }
    }
    calls_->clear(engine_);
    const QString joined = lines.join(QLatin1Char('\n'));
    if (joined.trimmed().isEmpty()) return std::nullopt;
    return joined;
}
