#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

// The LIKE[cd] test of the file query language: the whole text must match the pattern, "*" stands for
// any run of characters (also none), "?" for exactly one, every other character for itself ("%", "_" and
// brackets included: a pattern never reaches an SQL LIKE); case and diacritics are ignored. Both sides
// are folded (NameFolding) and compared as UTF-8, the form in which the file index keeps its names, so
// the index matches its names without converting them. The walk backtracks only to the last "*", so no
// pattern can make it blow up: the work is at most the product of the two lengths, and linear for typical
// patterns. Immutable once built; matches() may be called from any thread.
class LikeMatcher {
public:
    explicit LikeMatcher(const QString& pattern);

    bool matches(QStringView text) const;
    // For text already folded to UTF-8 (NameFolding::foldUtf8), as the index stores names.
    bool matchesFolded(std::string_view folded) const;

    // The folded pattern as UTF-8.
    const std::string& foldedPattern() const { return pattern_; }
    // The longest run of literal bytes every match contains; empty when the pattern has none (e.g. "*").
    const std::string& requiredText() const { return required_; }
    // True when the pattern is literal text and one final "*" ("rech*"): a match is a name that begins with
    // requiredText().
    bool isPrefix() const { return prefix_; }

private:
    std::string pattern_;
    std::string required_;
    bool prefix_ = false;
};
