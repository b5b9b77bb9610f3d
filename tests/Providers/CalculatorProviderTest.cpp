/*
 * Covers the calculator from the inside out. Arithmetic::evaluate turns text into a number or
 * nothing, CalculatorProvider::evaluate turns it into the text of the row, and canHandle and
 * search connect that to the launcher. canHandle judges only characters and mode, so a text it
 * accepts may still have no value, and search then finishes without a row. Two tests change
 * process-wide state, the C locale and the clipboard.
 */
#include "Providers/CalculatorProvider.h"
#include "Providers/Arithmetic.h"
#include "support/RecordingSink.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {

// One expression with the exact text expected for it. Comparing text and not numbers also pins the
// formatting: whole values below 10^15 appear in full, others with up to six significant digits,
// so 2^50 = 1125899906842624 appears as 1.1259e+15.
struct ValueRow {
    const char* behaviour;
    QString query;
    QString shown;
};

TEST(CalculatorEvaluate, valuesAreShownAsTheRowShowsThem) {
    // The two power operators differ. The caret groups to the right and binds tighter than star:
    // 2^3^2 is 2^9 = 512. The doubled star stands level with star and groups to the left: 2**3**2
    // is 8**2 = 64, and 2*3**2 is 6**2 = 36. A sign is taken into the base first, so -2^2 is
    // (-2)^2 = 4. The date row is 2023 - 5 - 1 = 2017.
    const ValueRow rows[] = {
        {"star binds tighter than plus", "2+3*4", "14"},
        {"caret is right-associative", "2^3^2", "512"},
        {"doubled star is left-associative at the level of star", "2**3**2", "64"},
        {"doubled star raises the running product", "2*3**2", "36"},
        {"spaces around a doubled star", "2 ** 3", "8"},
        {"a sign belongs to the base of a caret", "-2^2", "4"},
        {"a sign in the exponent", "2^-1", "0.5"},
        {"doubled signs cancel", "--2", "2"},
        {"plus then minus", "+-2", "-2"},
        {"division gives a fraction", "10/4", "2.5"},
        {"six significant digits", "1/3", "0.333333"},
        {"comma is a decimal point", "1,5*2", "3"},
        {"remainder", "7%3", "1"},
        {"remainder takes the sign of the left operand", "-7%3", "-1"},
        {"floating remainder", "5.5%2", "1.5"},
        {"leading point", ".5", "0.5"},
        {"whole values below 10^15 print in full", "10^14", "100000000000000"},
        {"10^15 switches to exponent form", "10^15", "1e+15"},
        {"large values keep six digits", "2^50", "1.1259e+15"},
        {"negative zero prints as zero", "-0", "0"},
        {"an infinite intermediate may turn finite", "1/10^400", "0"},
        {"a date reads as a subtraction", "2023-05-01", "2017"},
        {"parentheses and spaces", " ( 1 + 2 ) * 3 ", "9"},
        {"small values use exponent form", "1/100000", "1e-05"},
        {"hundreds of digits read as infinity and then divide away", "1/" + QString(400, QLatin1Char('9')),
         "0"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CalculatorProvider::evaluate(r.query), r.shown) << r.behaviour;
}

TEST(CalculatorEvaluate, failuresGiveNothing) {
    // Three kinds of failure meet here: zero divisors, text that does not parse to its end, and
    // results that are not finite. Only the final value has to be finite: 10^400 is refused as
    // infinity, while 1/10^400 in the table above is a valid 0. (-8)^(1/3) fails because a
    // negative base with a fractional exponent gives NaN.
    const std::pair<const char*, QString> rows[] = {
        {"division by zero", "1/0"},
        {"division by negative zero", "1/-0"},
        {"remainder by zero", "5%0"},
        {"missing closing parenthesis", "(1+2"},
        {"point at the end", "5."},
        {"point before an operator", "5.+1"},
        {"two numbers side by side", "3 4"},
        {"doubled star without operand", "2**"},
        {"tripled star", "2***3"},
        {"two points", "1.2.3"},
        {"infinite value", "10^400"},
        {"zero to a negative power", "0^-1"},
        {"not a number", "(-8)^(1/3)"},
        {"operators alone", "(-)"},
        {"a plus alone", "+"},
        {"empty", ""},
        {"a letter", "2+a"},
        {"a tab separates nothing", "2\t+3"},
        {"a no-break space", "2\u00a0+3"},
        {"a multiplication sign other than the star", "2\u00d73"},
        {"superscript digits", "2\u00b2"},
        {"other scripts' digits", "\u0663+1"},
        {"a stray closing parenthesis", "1+2)"},
    };
    for (const auto& [behaviour, query] : rows) {
        EXPECT_EQ(CalculatorProvider::evaluate(query), std::nullopt) << behaviour;
    }
    // The evaluator itself also refuses characters the provider's gate would already have kept out.
    EXPECT_EQ(Arithmetic::evaluate(QStringLiteral("\u0663+1")), std::nullopt);
    // U+0301 is a combining accent that forms one visible character with the 5. The parser must
    // not read the 5 and drop the mark.
    EXPECT_EQ(Arithmetic::evaluate(QStringLiteral("5\u0301")), std::nullopt);
    // The superscript two is a digit to Unicode but not a decimal one, so it may count neither as
    // a further digit nor as a power.
    EXPECT_EQ(Arithmetic::evaluate(QStringLiteral("2\u00b2")), std::nullopt);
}

// Parentheses, signs and carets can each nest without a natural end, so each is tried with 100000
// levels. The point is that the call returns at all, with nothing as its answer.
TEST(CalculatorEvaluate, deepNestingIsRefusedInsteadOfOverflowingTheStack) {
    const QString deepParentheses =
        QString(100000, QLatin1Char('(')) + QStringLiteral("1") + QString(100000, QLatin1Char(')'));
    // This text is balanced and would be worth 1, so only the depth limit can refuse it. The next
    // one lacks its closing parentheses and would be invalid at a small depth as well.
    EXPECT_EQ(Arithmetic::evaluate(deepParentheses), std::nullopt);
    EXPECT_EQ(Arithmetic::evaluate(QString(100000, QLatin1Char('('))), std::nullopt);
    EXPECT_EQ(Arithmetic::evaluate(QString(100000, QLatin1Char('-')) + QStringLiteral("1")), std::nullopt);
    // Because the caret groups to the right, each further ^1 opens another level. The value would
    // be a plain 1, which leaves depth as the only reason to refuse.
    QString tower = QStringLiteral("1");
    for (int i = 0; i < 100000; ++i)
        tower += QStringLiteral("^1");
    EXPECT_EQ(Arithmetic::evaluate(tower), std::nullopt);

    // Nesting a person might type still works, right up to the limit.
    const int depth = Arithmetic::maximumDepth;
    EXPECT_EQ(Arithmetic::evaluate(QString(depth, QLatin1Char('(')) + QStringLiteral("2") +
                                   QString(depth, QLatin1Char(')'))),
              2.0);
    // The limit is inclusive: exactly maximumDepth parentheses still give 2, and one more gives
    // nothing. Both cases take the constant itself, so changing the limit needs no change here.
    EXPECT_EQ(Arithmetic::evaluate(QString(depth + 1, QLatin1Char('(')) + QStringLiteral("2") +
                                   QString(depth + 1, QLatin1Char(')'))),
              std::nullopt);
    // A long flat sum is a loop, not recursion: no limit applies.
    QString sum = QStringLiteral("1");
    for (int i = 0; i < 20000; ++i)
        sum += QStringLiteral("+1");
    // 1 plus 20000 further ones is 20001, which a double holds exactly, so plain equality is
    // enough.
    EXPECT_EQ(Arithmetic::evaluate(sum), 20001.0);
}

// Qt switches the C library to the user's locale; under German the decimal point is a comma there.
// Makes a German locale available when the system has none installed; empty when that is impossible.
QByteArray germanLocale(QTemporaryDir& folder) {
    // A successful setlocale also switches the whole process, so on every path that returns a name
    // the German locale is already active and the caller has to switch back.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return "de_DE.UTF-8";
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    // localedef builds from the source definition, so without that file there is nothing to try.
    // The empty result lets the caller skip the test instead of failing it.
    if (localedef.isEmpty() ||
        !QDir(QStringLiteral("/usr/share/i18n/locales")).exists(QStringLiteral("de_DE")))
        return {};
    const int status = QProcess::execute(localedef, {QStringLiteral("-i"), QStringLiteral("de_DE"),
                                                     QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                                     folder.filePath(QStringLiteral("de_DE.UTF-8"))});
    // A negative status means that localedef could not be started or crashed, a positive one is
    // its own exit code. Both count as no locale.
    if (status != 0) return {};
    // The C library searches LOCPATH for compiled locales, so it has to be set before the second
    // attempt below. The folder belongs to the caller, because the files must still exist when
    // they are loaded.
    qputenv("LOCPATH", QFile::encodeName(folder.path()));
    return std::setlocale(LC_ALL, "de_DE.UTF-8") ? QByteArray("de_DE.UTF-8") : QByteArray();
}

TEST(CalculatorEvaluate, readsAndWritesNumbersTheSameUnderAGermanLocale) {
    QTemporaryDir folder;
    const QByteArray locale = germanLocale(folder);
    if (locale.isEmpty()) GTEST_SKIP() << "no German locale can be made here";
    // Proves that the comma is really in force. Without this the checks below could pass under a
    // locale that changes nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(CalculatorProvider::evaluate(QStringLiteral("1/3")), QStringLiteral("0.333333"));
    // Point and comma are both accepted as input, even in one expression, and the output always
    // has a point: 1.5 + 1.25 gives 2.75 and not 2,75.
    EXPECT_EQ(CalculatorProvider::evaluate(QStringLiteral("1.5+1,25")), QStringLiteral("2.75"));
    EXPECT_EQ(CalculatorProvider::evaluate(QStringLiteral("2^50")), QStringLiteral("1.1259e+15"));
    // The locale holds for the whole process, so the tests that follow get the C locale again.
    std::setlocale(LC_ALL, "C");
}

TEST(CalculatorProvider, answersOnlyInTheGeneralAndCalculatorModes) {
    struct Row {
        const char* behaviour;
        QString text;
        QueryMode mode;
        bool handled;
    };
    // The general mode is stricter about the first character: a digit, an opening parenthesis or a
    // minus may lead, but a plus or a point may not. The calculator mode takes those too. In both
    // modes a single character outside the allowed set refuses the whole text, as the rows with a
    // letter, a tab and U+00D7 show.
    const Row rows[] = {
        {"a sum in the general mode", "2+2", QueryMode::auto_, true},
        {"a leading parenthesis in the general mode", "(1+2)", QueryMode::auto_, true},
        {"a leading minus in the general mode", "-3", QueryMode::auto_, true},
        {"a leading plus only in the calculator mode", "+5", QueryMode::auto_, false},
        {"a leading point only in the calculator mode", ".5", QueryMode::auto_, false},
        {"a leading plus in the calculator mode", "+5", QueryMode::calculator, true},
        {"a leading point in the calculator mode", ".5", QueryMode::calculator, true},
        {"operators alone are handled though they give no row", "(-)", QueryMode::calculator, true},
        {"empty text", "", QueryMode::calculator, false},
        {"a letter", "2a", QueryMode::calculator, false},
        {"a tab", "2\t+1", QueryMode::auto_, false},
        {"a multiplication sign", "2\u00d73", QueryMode::auto_, false},
        {"a superscript digit leads but is not allowed", "\u00b2", QueryMode::auto_, false},
        {"a word in the general mode", "rechnung", QueryMode::auto_, false},
    };
    CalculatorProvider provider;
    for (const auto& r : rows)
        EXPECT_EQ(provider.canHandle(r.text, r.mode), r.handled) << r.behaviour;
    // The remaining modes are taken from the full list, so a new mode is expected to refuse sums
    // until it is excepted here.
    for (QueryMode mode : QueryModes::allCases()) {
        if (mode == QueryMode::auto_ || mode == QueryMode::calculator) continue;
        EXPECT_FALSE(provider.canHandle(QStringLiteral("2+2"), mode))
            << QueryModes::rawValue(mode).toStdString();
    }
    EXPECT_EQ(provider.id(), QStringLiteral("calc"));
    EXPECT_EQ(provider.title(), QStringLiteral("Rechner"));
    EXPECT_FALSE(provider.isExpensive());
}

TEST(CalculatorProvider, deliversOneRowThatCopiesTheValueThenFinishes) {
    CalculatorProvider provider;
    auto sink = std::make_shared<RecordingSink>();
    // The token 7 is handed in here and has to come back unchanged with both the delivery and the
    // finish.
    provider.search(QStringLiteral("1+1"), QueryMode::auto_, 7, sink);
    ASSERT_EQ(sink->hits().size(), 1);
    const SearchHit hit = sink->hits().first();
    // The id is built from the typed text and not from the result.
    EXPECT_EQ(hit.id, QStringLiteral("calc:1+1"));
    EXPECT_EQ(hit.title, QStringLiteral("2"));
    EXPECT_EQ(hit.subtitle, QStringLiteral("1+1 — Enter kopiert das Ergebnis"));
    EXPECT_EQ(hit.score, 9000);
    EXPECT_EQ(hit.providerID, QStringLiteral("calc"));
    EXPECT_FALSE(hit.icon);
    EXPECT_TRUE(hit.facets.isEmpty());
    EXPECT_EQ(sink->deliveredTokens(), QList<std::uint64_t>{7});
    EXPECT_EQ(sink->finishedTokens(), QList<std::uint64_t>{7});
    EXPECT_EQ(sink->providerIDs(), (QStringList{"calc", "calc"}));

    // Another way of writing the same value is another id, so frecency tells them apart.
    auto other = std::make_shared<RecordingSink>();
    provider.search(QStringLiteral("2"), QueryMode::calculator, 8, other);
    ASSERT_EQ(other->hits().size(), 1);
    EXPECT_EQ(other->hits().first().id, QStringLiteral("calc:2"));

    // Known text goes onto the clipboard first, so the check after activate shows that the hit
    // replaced it and that search alone is not what put the 2 there.
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    hit.activate();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2"));
}

TEST(CalculatorProvider, anUnusableExpressionOnlyFinishes) {
    CalculatorProvider provider;
    // One example for each way to have no value: a zero divisor, operators without a number, and a
    // number that breaks off after its point. The finish must still come with its token, otherwise
    // the search would look unfinished to the receiver.
    for (const QString& query : {QStringLiteral("1/0"), QStringLiteral("(-)"), QStringLiteral("5.")}) {
        auto sink = std::make_shared<RecordingSink>();
        provider.search(query, QueryMode::calculator, 3, sink);
        EXPECT_TRUE(sink->hits().isEmpty()) << query.toStdString();
        EXPECT_EQ(sink->finishedTokens(), QList<std::uint64_t>{3}) << query.toStdString();
    }
}

} // namespace
