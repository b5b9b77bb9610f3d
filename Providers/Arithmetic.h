#pragma once

#include <QString>
#include <optional>

// The calculator's expression evaluator. Pure and thread-safe: the calculator source calls it on the
// search pool, possibly from several searches at once.
namespace Arithmetic {

// The value of the whole text, or nothing when the text is not one complete expression or its value is
// not finite. "," is a decimal point; only the plain space separates tokens.
std::optional<double> evaluate(const QString& text);

// How deeply parentheses, signs and "^" may nest before the text is given up. The parser recurses once
// per level, and the pool's threads have small stacks.
inline constexpr int maximumDepth = 200;

} // namespace Arithmetic
