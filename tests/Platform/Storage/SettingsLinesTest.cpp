/*
 * Holds SettingsLines against QSettings, whose reading of an INI file is the measure. unescaped
 * turns the raw text after the '=' into a text or a list, and unreadable gives the lines that must
 * not be read as byte ranges of the file. without then cuts these ranges out, so it needs the same
 * bytes they were found in. The tests write files with QSettings or by hand and compare both
 * readings.
 */
#include "Platform/Storage/SettingsLines.h"

#include "Platform/Storage/AppPaths.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSettings>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

// The tests that need a real file overwrite this one, as QSettings reads from disk and not from
// memory.
QString scratchFile() {
    return AppPaths::home() + QStringLiteral("/lines.conf");
}

// The lines the check refuses, as text.
QStringList refused(const QByteArray& file) {
    // start and length count bytes, so the cut is made before decoding; an umlaut takes two bytes
    // in UTF-8.
    QStringList lines;
    for (const SettingsLines::Line& line : SettingsLines::unreadable(file))
        lines << QString::fromUtf8(file.mid(line.start, line.length));
    return lines;
}

// What is checked must be what QSettings reads: the value of each line, read by QSettings itself.
TEST(SettingsLines, valuesReadAsQSettingsReadsThem) {
    // Covers blanks, quotes, commas and escapes, also half-finished ones. For example
    // \x41\x0042\101 is hex 41, hex 42 and octal 101, which reads as "ABA".
    const QList<QByteArray> raws{
        "plain text",
        "  blanks around  ",
        "\"  quoted  \"",
        "a, b ,c",
        "\"a,b\", c ,\" d \"",
        "\\x41\\x0042\\101 \\t\\\"x\\\" \\q \\x",
        R"({\"key\":49,\"modifiers\":2048,\"display\":\"Alt+Leertaste\"})",
        "a\\\nb",
        "Grüße, \\xe4",
        "trailing\\ ",
        "x ,",
        ",",
        "\"\"",
        "a\"b\"c  ",
        "  \"q\"  x  ",
    };
    for (const QByteArray& raw : raws) {
        SCOPED_TRACE(raw.toStdString());
        TestSupport::writeFile(scratchFile(), "k=" + raw + "\n");
        const QVariant read = QSettings(scratchFile(), QSettings::IniFormat).value(QStringLiteral("k"));
        const SettingsLines::Value value = SettingsLines::unescaped(raw);
        // QSettings makes a list of a value with a comma outside quotes, so its type tells which
        // field of Value has to match.
        if (read.typeId() == QMetaType::QStringList) {
            EXPECT_TRUE(value.isList);
            EXPECT_EQ(value.list, read.toStringList());
        } else {
            EXPECT_FALSE(value.isList);
            EXPECT_EQ(value.text, read.toString());
        }
    }
}

TEST(SettingsLines, keysWithEmptyPartsAndUnsafeStreamsAreUnreadable) {
    // A value of the kind the program stores, written by QSettings itself.
    {
        // The inner block matters: QSettings writes its changes to disk at the latest when it is
        // destroyed, and the file is read right after.
        QSettings writer(scratchFile(), QSettings::IniFormat);
        writer.setValue(QStringLiteral("caffeine"),
                        QVariantMap{{QStringLiteral("kind"), QStringLiteral("display")},
                                    {QStringLiteral("until"), QStringLiteral("12.5")}});
    }
    QFile written(scratchFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Element 0 is the [General] header and element 1 the entry. Were there no second line,
    // value(1) would be empty and the check below would stop the test.
    const QByteArray caffeine = written.readAll().split('\n').value(1);
    ASSERT_TRUE(caffeine.startsWith("caffeine=@Variant(")) << caffeine.toStdString();

    struct Case {
        const char* behaviour;
        QByteArray line;
        bool readable;
    };
    // A readable line must pass untouched, an unreadable one must be named as a whole. The streams
    // that claim more than they hold have to be refused by comparing the claimed count with the
    // bytes at hand, before anything is built from it.
    QList<Case> cases{
        {"a plain key", "hotkey=none", true},
        {"a key below a folder", "x/a=1", true},
        {"a backslash is the folder separator", "x\\a=1", true},
        {"the stored keep-awake map", caffeine, true},
        {"a doubled '@' is text", "text=@@Variant(garbage)", true},
        {"a list of plain values", "list=a, b", true},
        {"an empty part inside", "x//a=1", false},
        {"an empty last part", "hotkey/=kaputt", false},
        {"an empty key", "=leer", false},
        {"separators escaped or spelled", "x\\\\a=1", false},
        {"a stream of no known kind", "caffeine=@Variant(garbage)", false},
        {"a list that claims four billion entries", "v=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)", false},
        {"a text list that claims more than it holds", "v=@Variant(\\0\\0\\0\\v\\0\\0\\0\\x2\\0\\0\\0\\0)",
         false},
        {"a map that claims more than it holds", "v=@Variant(\\0\\0\\0\\b\\0\\x1\\0\\0)", false},
        {"a text longer than the stream", "v=@Variant(\\0\\0\\0\\n\\0\\0\\x10\\0\\0x)", false},
        {"a type named in the stream", "v=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5QSize\\0)", false},
        {"a stream spelled with an escape", "v=\\x40Variant(garbage)", false},
        {"a stream inside a list", "v=a, @Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)", false},
        {"a date stream, never stored", "v=@DateTime(\\0\\0\\0\\x10\\0)", false},
    };
    // Counts that fit the bytes, in a stream longer than any stored value.
    QByteArray bools = "v=@Variant(\\0\\0\\0\\t\\0\\0\\x80\\0";
    // 0x8000 is 32768 entries of five bytes each once unescaped, 163840 bytes in all. The count in
    // front says the same, so the length alone is the reason to refuse it.
    for (int i = 0; i < 0x8000; ++i)
        bools += "\\0\\0\\0\\x1\\x1";
    cases.append({"a stream longer than any stored value", bools + ")", false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The line stands between a header and a plain entry. Neither may be refused, which shows
        // that the check finds its way back at the next line.
        const QByteArray file = "[General]\n" + c.line + "\nafter=1\n";
        EXPECT_EQ(refused(file), c.readable ? QStringList() : QStringList{QString::fromUtf8(c.line)});
    }
}

TEST(SettingsLines, sectionsAndCommentsCountAsQSettingsCountsThem) {
    const QByteArray file = "; =kommentar\n[Gruppe]\n=leer\nk=1\nq=\"über\nzwei Zeilen\" ; x//y=3\n"
                            "[General]\n=auch leer\n[x/]\nk=2\n";
    // In [x/] the full key of k=2 is "x//k", with an empty part, so the line is refused although
    // it looks plain; k=1 in [Gruppe] is not. The comment is no entry, nor is the x//y=3 behind
    // the quoted value that runs over two lines.
    EXPECT_EQ(refused(file), (QStringList{"=leer", "=auch leer", "k=2"}));
    const QList<SettingsLines::Line> lines = SettingsLines::unreadable(file);
    // Only the line's own bytes go and its line break stays, so the other lines keep their place.
    EXPECT_EQ(SettingsLines::without(file, lines),
              "; =kommentar\n[Gruppe]\n\nk=1\nq=\"über\nzwei Zeilen\" ; x//y=3\n[General]\n\n[x/]\n\n");
}

} // namespace
