/*
 * Checks how a clipboard entry gets its id and how it is turned into JSON and back. The id is
 * derived from the date, which is stored relative to 2001 but shown relative to 1970. Reading is
 * strict about the type of each known field, and one bad entry rejects the whole list.
 */
#include "Core/Clipboard/ClipEntry.h"
#include "Core/Clipboard/SecureStore.h"
#include "Platform/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Seconds between the 1970 and 2001 epochs; subtracting it turns a Unix time into the stored form.
constexpr double reference = Clock::referenceDate2001;

// Text that does not parse as JSON would arrive here as an empty array, so the malformed cases
// must stay valid JSON to reach the field checks.
std::optional<QList<ClipEntry>> decode(const char* json) {
    return SecureStore::decodeList<ClipEntry>(QJsonDocument::fromJson(json).array());
}

TEST(ClipEntry, idIsTheShortestPlainDecimalOfTheSecondsSince1970) {
    // Whole seconds keep one decimal, large values get no exponent, and 1700000000.1 must not show
    // the digits of its binary approximation. The id is used as a lookup key, so its spelling has
    // to be stable.
    const struct {
        double since1970;
        const char* id;
    } cases[] = {
        {1700000000.0, "clip:1700000000.0"}, {1700000000.25, "clip:1700000000.25"},
        {1700000000.1, "clip:1700000000.1"}, {1733412345.123456, "clip:1733412345.123456"},
        {978307200.0, "clip:978307200.0"},   {1.0e12, "clip:1000000000000.0"},
    };
    for (const auto& c : cases) {
        ClipEntry entry;
        entry.date = c.since1970 - reference;
        EXPECT_EQ(entry.id(), QString::fromLatin1(c.id)) << c.id;
    }
}

TEST(ClipEntry, theOldestStoredFormReadsAsAPlainEntry) {
    // There are no keys for pin, note or image here, and the application is an explicit null; both
    // forms read as not set.
    const auto entries = decode(R"([{"text":"alt","date":700000000.5,"sourceApp":null}])");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1);
    const ClipEntry& entry = entries->first();
    EXPECT_EQ(entry.text, QStringLiteral("alt"));
    EXPECT_EQ(entry.date, 700000000.5);
    EXPECT_FALSE(entry.sourceApp);
    EXPECT_FALSE(entry.sticky);
    EXPECT_FALSE(entry.note);
    EXPECT_FALSE(entry.isImage());
}

TEST(ClipEntry, encodesOnlyPresentFieldsAndReadsThemBack) {
    ClipEntry full{QStringLiteral("Bildschirmfoto 2×1"),
                   786000000.125,
                   QStringLiteral("org.gnome.Nautilus.desktop"),
                   true,
                   QStringLiteral("Notiz"),
                   QByteArray("\x89PNG\r\n\x1a\n", 8)};
    const QJsonObject object = full.toJson().toObject();
    // Eight bytes encode to twelve Base64 characters including one padding sign, which the decoder
    // also insists on, as a malformed case below shows.
    EXPECT_EQ(object.value(QStringLiteral("imagePNG")).toString(), QStringLiteral("iVBORw0KGgo="));
    EXPECT_EQ(object.value(QStringLiteral("date")).toDouble(), 786000000.125);
    EXPECT_EQ(ClipEntry::fromJson(object), full);

    const ClipEntry bare{QStringLiteral("x"), 1.0, std::nullopt, false, std::nullopt, std::nullopt};
    const QJsonObject bareObject = bare.toJson().toObject();
    // QJsonObject returns its keys sorted. The pin is written even when false, whereas optional
    // fields without a value leave no key.
    EXPECT_EQ(bareObject.keys(),
              (QStringList{QStringLiteral("date"), QStringLiteral("sticky"), QStringLiteral("text")}));
    EXPECT_EQ(ClipEntry::fromJson(bareObject), bare);
}

TEST(ClipEntry, oneMalformedEntryMakesTheWholeListUnreadable) {
    const struct {
        const char* behaviour;
        const char* json;
    } cases[] = {
        {"a missing text", R"([{"text":"ok","date":1},{"date":1}])"},
        {"a missing date", R"([{"text":"x"}])"},
        {"a date given as text", R"([{"text":"x","date":"1"}])"},
        {"a number as text", R"([{"text":5,"date":1}])"},
        {"a pin given as text", R"([{"text":"x","date":1,"sticky":"true"}])"},
        {"a note that is a number", R"([{"text":"x","date":1,"note":3}])"},
        {"image data that is not Base64", R"([{"text":"x","date":1,"imagePNG":"%%%%"}])"},
        {"image data without padding", R"([{"text":"x","date":1,"imagePNG":"iVBORw0KGgo"}])"},
        {"an entry that is no object", R"([["x",1]])"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decode(c.json)) << c.behaviour;
    // A null pin counts as absent, unlike the pin given as text above, and keys the reader does
    // not know are skipped.
    EXPECT_TRUE(decode(R"([{"text":"x","date":1,"sticky":null,"unbekannt":[1,2]}])"))
        << "null and unknown keys";
}

} // namespace
