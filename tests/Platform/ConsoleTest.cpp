/*
 * Checks that text bound for a terminal comes out printable and unambiguous, and that file names
 * survive the trip from bytes to QString and back. A table drives Console::escaped, one test
 * instance per row, with the row's sentence as its label. The two subjects meet in the last row,
 * where bytes that are not UTF-8 go through FileName::decode first and then come out of
 * Console::escaped as \xff and \xc3.
 */
#include "Platform/Console.h"
#include "Platform/FileName.h"

#include <gtest/gtest.h>

namespace {

struct EscapeCase {
    const char* behaviour;
    QString text;
    QString printed;
};
// GoogleTest finds this through the argument's namespace, so it has to stay beside EscapeCase.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.behaviour;
}

class Escaped : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escaped, keepsOneValueOnOneLineAndTheTerminalUntouched) {
    EXPECT_EQ(Console::escaped(GetParam().text), GetParam().printed);
}

// The neighbours U+2065, U+202F, U+200D, U+061B and U+061D must stay raw, which pins the ends of
// the escaped ranges. NUL is appended as a QChar because a C string would end there.
INSTANTIATE_TEST_SUITE_P(
    Cases, Escaped,
    ::testing::Values(
        EscapeCase{"ordinary text with umlauts and emoji stays", "Grüße 👋🏽 ~/a b",
                   "Grüße 👋🏽 ~/a b"},
        EscapeCase{"a line feed cannot fake a second line", "zebra\nfake.txt", "zebra\\nfake.txt"},
        EscapeCase{"a title change and a screen clear do not reach the terminal", "a\x1b]0;owned\x07\x1b[2J",
                   "a\\x1b]0;owned\\a\\x1b[2J"},
        EscapeCase{"tab, carriage return, DEL and NUL", QString("\t\r\x7f") + QChar(0), "\\t\\r\\x7f\\x00"},
        EscapeCase{"C1 controls are escaped as code points", QString(QChar(0x9b)) + "2J", "\\u009b2J"},
        EscapeCase{"a backslash is doubled so the escapes stay unambiguous", "a\\nb", "a\\\\nb"},
        EscapeCase{"a right-to-left override cannot turn a name round",
                   QStringLiteral("rechnung\u202Efdp.exe"), "rechnung\\u202efdp.exe"},
        EscapeCase{"every bidi embedding, override and isolate",
                   QStringLiteral("\u202A\u202B\u202C\u202D|\u2066\u2067\u2068\u2069|\u2065\u202F"),
                   "\\u202a\\u202b\\u202c\\u202d|\\u2066\\u2067\\u2068\\u2069|\u2065\u202F"},
        EscapeCase{"the direction marks, with their neighbours left as they are",
                   QStringLiteral("\u200D\u200E\u200F|\u061B\u061C\u061D"),
                   "\u200D\\u200e\\u200f|\u061B\\u061c\u061D"},
        EscapeCase{"bytes of a name that is not UTF-8 show as bytes",
                   FileName::decode(std::string_view("zebra\xff\xc3.txt")), "zebra\\xff\\xc3.txt"}));

TEST(FileName, keepsTheBytesOfEveryNameAndDecodesValidOnesAsUtf8) {
    // The literal after \xff is split because a hex escape would swallow the b as another digit.
    for (const std::string_view bytes : {std::string_view("plain/Grüße.txt"),
                                         std::string_view("a\xff"
                                                          "b"),
                                         std::string_view("\xc3"), std::string_view("\xed\xa0\x80 surrogate"),
                                         std::string_view("\xc0\xaf overlong \xf4\x90\x80\x80 too high"),
                                         std::string_view("\xf0\x9f\x91\x8b\xff")}) {
        const QString name = FileName::decode(bytes);
        EXPECT_EQ(FileName::encode(name), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        EXPECT_FALSE(name.contains(QChar::ReplacementCharacter));
    }
    EXPECT_EQ(FileName::decode("plain/Grüße.txt"), QStringLiteral("plain/Grüße.txt"));
    // A byte that is no valid UTF-8 becomes the lone surrogate 0xDC00 plus the byte, here 0xDCFF.
    // Valid UTF-8 never decodes to one, so encode can tell both apart.
    EXPECT_EQ(FileName::decode("\xf0\x9f\x91\x8b\xff"), QStringLiteral("👋") + QChar(0xDCFF));
}

} // namespace
