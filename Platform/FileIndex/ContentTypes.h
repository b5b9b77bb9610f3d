#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

// The content-type tree the file queries name, derived from the MIME types of the shared MIME database.
// An item's tree is a bit set; public.item is every item and has no bit of its own.
namespace ContentTypes {

enum Bit : std::uint8_t {
    folder = 1 << 0,            // public.folder
    content = 1 << 1,           // public.content: documents, images, audio, video, text
    text = 1 << 2,              // public.text
    compositeContent = 1 << 3,  // public.composite-content: PDF, word-processor documents, presentations
    spreadsheet = 1 << 4,       // public.spreadsheet
    presentation = 1 << 5,      // public.presentation
    applicationBundle = 1 << 6, // com.apple.application-bundle: a desktop entry
    pdf = 1 << 7,               // com.adobe.pdf; kept so the content indexer finds PDFs without a lookup
};

// The tree of one MIME type ("inode/directory", "application/pdf", …).
std::uint8_t treeForMimeType(const QString& mimeName);
// The tree of a directory entry from its name alone (no content sniffing: the crawl must stay fast).
// Thread-safe; answers are cached per extension.
std::uint8_t treeForEntry(std::string_view utf8Name, bool isFolder);

// Which MIME data the types come from: the shared MIME database files found through XDG_DATA_HOME and
// XDG_DATA_DIRS, with their sizes and times. Empty when there is none (then every file is untyped).
QString typeDataSignature();

// The bits a type identifier stands for in "kMDItemContentTypeTree == id"; nullopt for an identifier the
// index does not know (it matches nothing). public.item answers 0: every item has it.
std::optional<std::uint8_t> bitsForTreeIdentifier(const QString& identifier);
// Whether an item's own (most specific) type is the identifier, as in "kMDItemContentType == id".
bool hasOwnType(std::uint8_t tree, const QString& identifier);

} // namespace ContentTypes
