#pragma once

#include <QHashFunctions>
#include <QString>
#include <optional>

// One chip value: what kind of item a hit is, where it lies, or how old it is.
struct Facet {
    enum class Kind { content, location, age };
    enum class Content { app, document, folder, image, code, media, other };
    enum class Location { documents, projects, downloads, elsewhere };
    enum class Age { week, month, year, older };

    Kind kind = Kind::content;
    int value = 0; // the payload's position within its enumeration

    static Facet content(Content c) { return {Kind::content, static_cast<int>(c)}; }
    static Facet location(Location l) { return {Kind::location, static_cast<int>(l)}; }
    static Facet age(Age a) { return {Kind::age, static_cast<int>(a)}; }

    // The German chip label (the payload's raw value).
    QString label() const;
    // Display order: the payload's position, plus 100 for locations and 200 for ages.
    int order() const;

    static std::optional<Content> contentFromRawValue(const QString& raw);
    static std::optional<Location> locationFromRawValue(const QString& raw);
    static std::optional<Age> ageFromRawValue(const QString& raw);

    bool operator==(const Facet& other) const = default;
};

inline size_t qHash(const Facet& facet, size_t seed = 0) noexcept {
    return qHashMulti(seed, static_cast<int>(facet.kind), facet.value);
}
