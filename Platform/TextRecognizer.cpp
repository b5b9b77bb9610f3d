#include "Platform/TextRecognizer.h"

#include "Platform/Log.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cstdlib>

TextRecognizer::TextRecognizer() = default;

TextRecognizer::TextRecognizer(bool endAtExit) : endAtExit_(endAtExit) {}

TextRecognizer::~TextRecognizer() {
    if (engine_) engine_->End();
}

TextRecognizer& TextRecognizer::shared() {
    // Never destroyed as a static: Tesseract's own cache of language data is a static made during the
    // first load, so it would be gone before us. The engine is ended from an exit handler instead.
    static TextRecognizer* recognizer = new TextRecognizer(true);
    return *recognizer;
}

void TextRecognizer::unload() {
    std::lock_guard guard(lock_);
    if (engine_) engine_->End();
    engine_.reset();
}

bool TextRecognizer::load() {
    std::lock_guard guard(lock_);
    return loadLocked();
}

bool TextRecognizer::loadLocked() {
    if (engine_) return true;
    if (tried_) return false;
    tried_ = true;
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    if (engine->Init(nullptr, languages, tesseract::OEM_LSTM_ONLY) != 0) {
        Log::write(QStringLiteral("Texterkennung nicht verfuegbar: Sprachdaten ") + QString::fromLatin1(languages) +
                   QStringLiteral(" fehlen (tesseract-ocr-deu, tesseract-ocr-eng)"));
        return false;
    }
    // Screenshots mix blocks of text, menus and pictures: let the engine find the layout itself.
    engine->SetPageSegMode(tesseract::PSM_AUTO);
    engine_ = std::move(engine);
    // Registered after the cache was made, so it runs before the cache goes.
    if (endAtExit_) std::atexit([] { TextRecognizer::shared().unload(); });
    return true;
}

std::optional<QString> TextRecognizer::recognise(const QImage& image) {
    if (image.isNull() || image.width() < 3 || image.height() < 3) return std::nullopt;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    std::lock_guard guard(lock_);
    if (!loadLocked()) return std::nullopt;
    engine_->SetImage(grey.constBits(), grey.width(), grey.height(), 1, static_cast<int>(grey.bytesPerLine()));
    // Keep Tesseract's own idea of the resolution from turning into a warning per call.
    engine_->SetSourceResolution(96);
    QStringList lines;
    if (engine_->Recognize(nullptr) == 0) {
        std::unique_ptr<tesseract::ResultIterator> it(engine_->GetIterator());
        if (it) {
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!text) continue;
                const QString line = QString::fromUtf8(text.get()).trimmed();
                if (!line.isEmpty()) lines << line;
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
    }
    engine_->Clear();
    const QString joined = lines.join(QLatin1Char('\n'));
    if (joined.trimmed().isEmpty()) return std::nullopt;
    return joined;
}
