#pragma once

#include "Core/Search/Facet.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// Assigns chips to file hits and picks the chips worth offering for a list.
namespace Facets {

// Extensions, lowercase and without the dot.
const QSet<QString>& documentExts();
const QSet<QString>& imageExts();
const QSet<QString>& codeExts();
const QSet<QString>& mediaExts();

// Where the location chips look. The user folders (xdg-user-dirs, often localised such as ~/Dokumente)
// count besides the literal "Documents" and "Downloads" below the home folder; empty when unknown.
struct Places {
    QString home; // without a final "/"
    QString documentsFolder;
    QString downloadsFolder;

    // The user's folders, read once.
    static const Places& current();
};

// The user's home folder, read once.
QString home();

// Kind, location and (with a modification time, seconds since 1970) age of an item, in that order.
QList<Facet> facets(const QString& path, std::optional<double> modified, bool isDirectory);
// The same at a given time and with the given folders.
QList<Facet> facets(const QString& path, std::optional<double> modified, bool isDirectory, double now,
                    const Places& places);

struct Offer {
    Facet facet;
    int count = 0;
    bool operator==(const Offer&) const = default;
};
// The chips worth offering for `total` hits with these counts, at most `limit` (the application and
// folder kinds are always kept when they narrow), in display order.
QList<Offer> useful(const QHash<Facet, int>& counts, int total, int limit);

} // namespace Facets
