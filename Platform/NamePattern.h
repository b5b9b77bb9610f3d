#pragma once

#include <QString>
#include <string>
#include <string_view>

// A name LIKE pattern ("*" any run, also none; "?" exactly one character; everything else itself; the
// whole name must match) compiled against folded names, so case and diacritics do not count. Every other
// character, "%" and "_" included, is literal: the pattern never reaches an SQL LIKE.
class NamePattern {
public:
    explicit NamePattern(const QString& likePattern);

    // `folded` is a folded UTF-8 name (NameFolding::foldUtf8).
    bool matches(std::string_view folded) const;
    // The longest run of literal bytes every match contains; empty when the pattern has none (e.g. "*").
    const std::string& requiredText() const { return required_; }
    const std::string& folded() const { return pattern_; }

private:
    std::string pattern_;
    std::string required_;
};
