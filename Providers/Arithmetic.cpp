/*
 * Evaluates an arithmetic expression by recursive descent, computing values while it reads,
 * without building a tree. The text is split into characters, and the methods call each other from
 * weakest to strongest binding: sums, then products, then powers, signs, and finally parentheses
 * or a number. They share one read position that only moves forward. An empty optional means
 * failure and is passed straight up, so one bad part voids the whole text.
 */
#include "Providers/Arithmetic.h"

#include <QStringView>
#include <QTextBoundaryFinder>
#include <QVector>
#include <charconv>
#include <cmath>
#include <string>

namespace Arithmetic {

namespace {

// The Unicode number property (decimal digits, letter numbers, other numbers) of the character's first
// code point. Only ASCII digits convert; other number characters are taken into a number and make it fail.
bool isNumberCharacter(QStringView character) {
    if (character.isEmpty()) return false;
    // A surrogate pair is joined to its code point first, as a half on its own has no number
    // property.
    const char32_t first =
        character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate()
            ? QChar::surrogateToUcs4(character[0], character[1])
            : character[0].unicode();
    return QChar::isNumber(first);
}

// Reads the taken characters as a decimal number in the C locale. The C library's own reader follows the
// locale Qt installs, where the decimal point may be a comma.
std::optional<double> readNumber(QStringView taken) {
    std::string ascii;
    ascii.reserve(static_cast<size_t>(taken.size()));
    // Remembers whether the number is at least 1, which tells overflow from underflow once the
    // reader reports out of range.
    bool nonZeroBeforePoint = false;
    bool beforePoint = true;
    for (const QChar c : taken) {
        const char16_t unit = c.unicode();
        if (unit == u'.') {
            beforePoint = false;
        } else if (unit < u'0' || unit > u'9') {
            // Catches number characters beyond ASCII and combining marks attached to a digit, so
            // "5²" fails instead of being read as 5.
            return std::nullopt;
        } else if (beforePoint && unit != u'0') {
            nonZeroBeforePoint = true;
        }
        ascii.push_back(static_cast<char>(unit));
    }
    double value = 0;
    // On out of range value stays unset, but end still points past the number, so the check for
    // leftovers works before the error is looked at.
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (end != ascii.data() + ascii.size()) return std::nullopt;
    // Out of range means hundreds of digits: read it the way strtod does, as infinity or zero.
    if (error == std::errc::result_out_of_range) return nonZeroBeforePoint ? HUGE_VAL : 0.0;
    if (error != std::errc()) return std::nullopt;
    return value;
}

// Serves one text: parseAll() moves position_ to the end and nothing resets it.
class Parser {
public:
    explicit Parser(const QString& text) : text_(text) {
        characters_.reserve(text_.size());
        // Plain ASCII without a carriage return has one character per code unit; the boundary finder
        // would cost most of an evaluation.
        bool simple = true;
        // A carriage return is excluded because CR LF forms a single character of two code units.
        for (const QChar c : text_)
            simple = simple && c.unicode() < 0x80 && c != QLatin1Char('\r');
        if (simple) {
            for (qsizetype i = 0; i < text_.size(); ++i)
                characters_.append(QStringView(text_).mid(i, 1));
            return;
        }
        // Splits into user-perceived characters, so a "+" followed by a combining accent is one
        // character and not an operator.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
        qsizetype start = 0;
        qsizetype next;
        while ((next = finder.toNextBoundary()) != -1) {
            characters_.append(QStringView(text_).mid(start, next - start));
            start = next;
        }
    }

    std::optional<double> parseAll() {
        const auto value = expression();
        if (!value) return std::nullopt;
        // Anything left besides spaces makes the text incomplete: "2 3" stops at the 3 and gives
        // nothing.
        skipSpaces();
        if (position_ < characters_.size()) return std::nullopt;
        return value;
    }

private:
    bool atEnd() const { return position_ >= characters_.size(); }
    bool is(char16_t c) const {
        return !atEnd() && characters_[position_].size() == 1 && characters_[position_][0] == c;
    }
    void skipSpaces() {
        while (is(u' '))
            ++position_;
    }
    // Skips spaces even when the character is not found; callers rely on spaces having no meaning
    // between tokens.
    bool take(char16_t c) {
        skipSpaces();
        if (!is(c)) return false;
        ++position_;
        return true;
    }

    // Counts the levels of recursion below the current call; fails beyond the limit.
    struct Deeper {
        // The destructor takes the level back on every return path. Level 200 still passes and 201
        // fails, counting parentheses, signs and "^" together.
        explicit Deeper(int& depth) : depth_(depth) { ++depth_; }
        ~Deeper() { --depth_; }
        bool tooDeep() const { return depth_ > maximumDepth; }
        int& depth_;
    };

    // The loop folds from the left: 10-4-3 is (10-4)-3 = 3.
    std::optional<double> expression() {
        auto value = term();
        if (!value) return std::nullopt;
        while (true) {
            skipSpaces();
            if (is(u'+') || is(u'-')) {
                const bool plus = is(u'+');
                ++position_;
                const auto right = term();
                if (!right) return std::nullopt;
                *value = plus ? *value + *right : *value - *right;
            } else {
                return value;
            }
        }
    }

    // "*", "**", "/" and "%" share one rank and fold from the left, so 2**3**2 is 8**2 = 64, while
    // "^" binds tighter.
    std::optional<double> term() {
        auto value = power();
        if (!value) return std::nullopt;
        while (true) {
            skipSpaces();
            if (is(u'*')) {
                ++position_;
                // A doubled star only when nothing stands between the two.
                const bool raise = is(u'*');
                if (raise) ++position_;
                const auto right = power();
                if (!right) return std::nullopt;
                *value = raise ? std::pow(*value, *right) : *value * *right;
            } else if (is(u'/') || is(u'%')) {
                const bool divide = is(u'/');
                ++position_;
                const auto right = power();
                // Zero on the right fails for "/" and "%" alike. fmod keeps the sign of the left
                // side: -7%3 is -1.
                if (!right || *right == 0) return std::nullopt;
                *value = divide ? *value / *right : std::fmod(*value, *right);
            } else {
                return value;
            }
        }
    }

    // Recursing for the exponent groups from the right: 2^3^2 is 2^9 = 512. The base comes from
    // unary(), so a sign belongs to it and -2^2 is 4.
    std::optional<double> power() {
        const auto base = unary();
        if (!base) return std::nullopt;
        if (!take(u'^')) return base;
        Deeper deeper(depth_);
        if (deeper.tooDeep()) return std::nullopt;
        const auto exponent = power();
        if (!exponent) return std::nullopt;
        return std::pow(*base, *exponent);
    }

    // Signs may be stacked, as in --5 = 5, and each one costs a level of depth.
    std::optional<double> unary() {
        skipSpaces();
        if (is(u'-') || is(u'+')) {
            const bool minus = is(u'-');
            ++position_;
            Deeper deeper(depth_);
            if (deeper.tooDeep()) return std::nullopt;
            const auto value = unary();
            if (!value) return std::nullopt;
            return minus ? -*value : *value;
        }
        return primary();
    }

    std::optional<double> primary() {
        if (take(u'(')) {
            Deeper deeper(depth_);
            if (deeper.tooDeep()) return std::nullopt;
            const auto value = expression();
            // A missing closing parenthesis fails; it is not added silently.
            if (!value || !take(u')')) return std::nullopt;
            return value;
        }
        return number();
    }

    std::optional<double> number() {
        skipSpaces();
        const qsizetype start = position_;
        while (!atEnd() && isNumberCharacter(characters_[position_]))
            ++position_;
        // Digits before the point are optional, so ".5" is a number, but at least one must follow
        // it: "5." and "5.+1" fail. In "1.2.3" the number ends at 1.2 and the rest fails in
        // parseAll().
        if (is(u'.')) {
            if (position_ == characters_.size() - 1) return std::nullopt;
            ++position_;
            const qsizetype fractionStart = position_;
            while (!atEnd() && isNumberCharacter(characters_[position_]))
                ++position_;
            if (position_ == fractionStart) return std::nullopt;
        }
        // Nothing was read, which is where empty text and a missing operand such as "2+" end.
        if (position_ == start) return std::nullopt;
        QString taken;
        for (qsizetype i = start; i < position_; ++i)
            taken += characters_[i];
        return readNumber(taken);
    }

    // characters_ holds views into this copy, so it must not change after the constructor.
    QString text_;
    QVector<QStringView> characters_;
    qsizetype position_ = 0;
    int depth_ = 0;
};

} // namespace

std::optional<double> evaluate(const QString& text) {
    QString decimal = text;
    // Every comma becomes a point, so grouped digits are not understood: "1,000" is 1 and
    // "1,234.5" fails.
    decimal.replace(QLatin1Char(','), QLatin1Char('.'));
    Parser parser(decimal);
    const auto value = parser.parseAll();
    // Rejects infinity and NaN from overflow, 0^-1 or (-8)^0.5. Infinity inside an expression can
    // still lead to a finite value: 1 divided by a 400-digit number gives 0.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

} // namespace Arithmetic
