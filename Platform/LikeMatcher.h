#pragma once

#include <QString>
#include <QStringView>

// The LIKE[cd] test of the file query language: the whole text must match the pattern, "*" stands for
// any run of characters (also none), "?" for exactly one, every other character for itself; case and
// diacritics are ignored. Both sides are folded (canonical decomposition, non-spacing marks dropped, case
// folded) before an anchored glob walk. The walk backtracks only to the last "*", so no pattern can make
// it blow up: the work is at most the product of the two lengths, and linear for typical patterns.
// Immutable once built; matches() may be called from any thread.
class LikeMatcher {
public:
    explicit LikeMatcher(const QString& pattern);

    // The form both sides are compared in. The file index stores names in this form.
    static QString fold(QStringView text);

    bool matches(QStringView text) const;
    // For text already in folded form (saves folding every candidate again).
    bool matchesFolded(QStringView folded) const;

    const QString& foldedPattern() const { return pattern_; }

private:
    QString pattern_;
};
