#include "Platform/FileIndex/LikeMatcher.h"

#include "Platform/FileIndex/NameFolding.h"

namespace {

// The index just past the UTF-8 character that starts at i: "?" consumes a whole character.
inline std::size_t nextCharacter(std::string_view s, std::size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

} // namespace

LikeMatcher::LikeMatcher(const QString& pattern) : pattern_(NameFolding::fold(pattern).toStdString()) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= pattern_.size(); ++i) {
        if (i == pattern_.size() || pattern_[i] == '*' || pattern_[i] == '?') {
            if (i - start > required_.size()) required_ = pattern_.substr(start, i - start);
            start = i + 1;
        }
    }
    prefix_ = pattern_.size() >= 2 && pattern_.back() == '*' && required_.size() == pattern_.size() - 1;
}

bool LikeMatcher::matches(QStringView text) const {
    return matchesFolded(NameFolding::fold(text).toStdString());
}

bool LikeMatcher::matchesFolded(std::string_view s) const {
    const std::string_view p = pattern_;
    std::size_t pi = 0, si = 0;
    // Where to resume after the last "*": the pattern position behind it and the text position it
    // currently swallows up to. Earlier stars never need revisiting: whatever an earlier star would take
    // more, the last one can take instead.
    std::size_t starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            const char pc = p[pi];
            if (pc == '*') {
                starP = ++pi;
                starS = si;
                continue;
            }
            if (pc == '?') {
                ++pi;
                si = nextCharacter(s, si);
                continue;
            }
            if (pc == s[si]) {
                ++pi;
                ++si;
                continue;
            }
        }
        if (starP == std::string_view::npos) return false;
        // Let the last star swallow one more character and retry from behind it.
        starS = nextCharacter(s, starS);
        si = starS;
        pi = starP;
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}
