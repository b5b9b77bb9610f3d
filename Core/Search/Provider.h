#pragma once

#include "Core/Search/QueryMode.h"
#include "Core/Search/ResultSink.h"

#include <QString>
#include <cstdint>
#include <memory>

// A search source.
// Threads: id, isExpensive, title, canHandle and startsOnMainThread are called on the main thread;
// canHandle decides on the text and the mode alone, without I/O. search runs on a worker of the engine's
// concurrent pool, possibly beside the other sources and beside an older search of the same source: it
// must not touch windows and reads shared state only through the snapshot it takes at its start. A source
// whose search only starts work on threads of its own says so with startsOnMainThread: the engine then
// calls search on the main thread, where it must only hand its work on and return, never wait for it.
// Hits go back by value through the sink, tagged with the token it was given.
class Provider {
public:
    virtual ~Provider() = default;

    virtual QString id() const = 0;
    virtual bool isExpensive() const { return false; }
    // Spares the hop to a worker and back for a source whose own state lives on the main thread.
    virtual bool startsOnMainThread() const { return false; }
    virtual QString title() const = 0;
    // text: trimmed of blanks, without the mode prefix, case kept.
    virtual bool canHandle(const QString& text, QueryMode /*mode*/) const { return !text.isEmpty(); }
    // text: the same text lowercased.
    virtual void search(const QString& text, QueryMode mode, std::uint64_t token,
                        std::shared_ptr<ResultSink> sink) = 0;
};

// The provider ids of the system and of the special rows.
namespace ProviderID {
inline const QString calc = QStringLiteral("calc");
inline const QString caffeine = QStringLiteral("caffeine");
inline const QString clipboard = QStringLiteral("clipboard");
inline const QString apps = QStringLiteral("apps");
inline const QString processes = QStringLiteral("processes");
inline const QString snippets = QStringLiteral("snippets");
inline const QString recent = QStringLiteral("recent");
inline const QString files = QStringLiteral("files");
inline const QString uninstall = QStringLiteral("uninstall");
inline const QString chaos = QStringLiteral("chaos");
} // namespace ProviderID
