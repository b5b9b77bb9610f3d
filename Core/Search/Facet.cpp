/*
 * Translates chip values into German labels and back, and gives each value its place in the
 * display. The same three tables serve both directions, with the payload's position as the index,
 * so each table must keep the order and number of its enumeration.
 */
#include "Core/Search/Facet.h"

#include <array>

namespace {

// The chip labels, in payload order.
constexpr std::array<const char16_t*, 7> contentLabels{u"Programme", u"Dokumente", u"Ordner", u"Bilder",
                                                       u"Code",      u"Medien",    u"Sonstige"};
constexpr std::array<const char16_t*, 4> locationLabels{u"Dokumente-Ordner", u"Programmierung", u"Downloads",
                                                        u"Anderswo"};
constexpr std::array<const char16_t*, 4> ageLabels{u"Diese Woche", u"Diesen Monat", u"Dieses Jahr", u"Älter"};

template <typename Enum, size_t N>
std::optional<Enum> fromRaw(const std::array<const char16_t*, N>& labels, const QString& raw) {
    // The match is exact, case included: "Bilder" stands at index 3 and gives Content::image,
    // while "bilder" gives none.
    for (size_t i = 0; i < N; ++i)
        if (raw == QString::fromUtf16(labels[i])) return static_cast<Enum>(i);
    return std::nullopt;
}

} // namespace

QString Facet::label() const {
    switch (kind) {
    case Kind::content:
        // at() throws std::out_of_range for a value outside the table, a negative one included,
        // since the cast makes it huge.
        return QString::fromUtf16(contentLabels.at(static_cast<size_t>(value)));
    case Kind::location:
        return QString::fromUtf16(locationLabels.at(static_cast<size_t>(value)));
    case Kind::age:
        return QString::fromUtf16(ageLabels.at(static_cast<size_t>(value)));
    }
    return QString();
}

int Facet::order() const {
    switch (kind) {
    case Kind::content:
        return value;
    case Kind::location:
        // The steps of 100 keep the kinds apart: contents take 0 to 6, locations 100 to 103, ages
        // 200 to 203.
        return 100 + value;
    case Kind::age:
        return 200 + value;
    }
    return 0;
}

std::optional<Facet::Content> Facet::contentFromRawValue(const QString& raw) {
    return fromRaw<Content>(contentLabels, raw);
}
std::optional<Facet::Location> Facet::locationFromRawValue(const QString& raw) {
    return fromRaw<Location>(locationLabels, raw);
}
std::optional<Facet::Age> Facet::ageFromRawValue(const QString& raw) { return fromRaw<Age>(ageLabels, raw); }
