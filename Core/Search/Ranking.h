#pragma once

#include <QString>
#include <optional>
#include <string_view>

// The one name matcher: how a typed query matches a name, as a tier and a closeness inside it. Pure and
// stateless, callable from any thread. Case-sensitive on purpose: callers pass a lowercased name and query.
// Texts compare as user-perceived characters with canonically equivalent forms equal; lengths and
// offsets count such characters.
namespace Ranking {

struct Match {
    // The tier number is the position.
    enum class Kind { exact, prefix, wordStart, substring, subsequence };

    Kind kind = Kind::exact;
    double quality = 0; // 0 … 1, higher is closer

    int tier() const { return static_cast<int>(kind); }
    // The tiers occupy disjoint ranges: exact 5100, prefix 4000 … 4100, … subsequence 1000 … 1100.
    double band() const { return (5 - tier()) * 1000.0 + quality * 100.0; }

    bool operator==(const Match& other) const = default;
};

// None when the query is empty or does not match.
std::optional<Match> match(const QString& name, const QString& query);
// Where `word` first occurs in `name` as one contiguous run, in characters from the start, compared as
// match() compares (canonically equivalent spellings equal, whole characters only); 0 for an empty word,
// none when it does not occur.
std::optional<qsizetype> firstOccurrence(const QString& name, const QString& word);
// The same for a name and a query of ASCII bytes only (the caller makes sure), the name in any case and
// the query lowercased: match(name.toLower(), query) without making strings.
std::optional<Match> matchAscii(std::string_view name, std::string_view query);

} // namespace Ranking
