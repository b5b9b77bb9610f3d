/*
 * Matches folded names against a folded pattern byte by byte, moving by whole UTF-8 characters
 * where a wildcard consumes text. The constructor also extracts the longest literal run, so a
 * caller can search for that first and run the full match only on names containing it.
 */
#include "Platform/NamePattern.h"

#include "Platform/NameFolding.h"

namespace {

// The index just past the UTF-8 character that starts at i.
size_t nextCharacter(std::string_view s, size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

} // namespace

NamePattern::NamePattern(const QString& likePattern)
    : pattern_(NameFolding::fold(likePattern).toStdString()) {
    size_t start = 0;
    // Goes one past the end so the last run is closed too: "*ab?cde" first yields "ab", then the
    // longer "cde" replaces it. On a tie the earlier run stays.
    for (size_t i = 0; i <= pattern_.size(); ++i) {
        if (i == pattern_.size() || pattern_[i] == '*' || pattern_[i] == '?') {
            if (i - start > required_.size()) required_ = pattern_.substr(start, i - start);
            start = i + 1;
        }
    }
}

bool NamePattern::matches(std::string_view s) const {
    const std::string_view p = pattern_;
    size_t pi = 0, si = 0;
    size_t starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '?') {
            ++pi;
            si = nextCharacter(s, si);
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starS = si;
        } else if (pi < p.size() && p[pi] == s[si]) {
            ++pi;
            ++si;
        } else if (starP != std::string_view::npos) {
            // Let the last star swallow one more character and retry from there.
            pi = starP + 1;
            starS = nextCharacter(s, starS);
            si = starS;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}
