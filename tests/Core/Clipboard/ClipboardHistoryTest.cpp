/*
 * Drives the clipboard history through fake pasteboard, windows and clock, and compares its list
 * in memory with what the encrypted store holds. A copy is noticed on a poll, checked against
 * markers, source application and length, put on top, trimmed and written. Entries are addressed
 * by ids derived from their dates, so two entries must not share a date. Pins are exempt from the
 * limits and survive a repeated copy. The last test covers a start without the key, where new
 * entries stay in memory until they can be merged with the stored ones.
 */
#include "Core/Clipboard/ClipboardHistory.h"

#include "Core/Clipboard/SecureStore.h"
#include "Platform/Clock.h"
#include "Platform/Storage/Crypto.h"
#include "support/ClipboardFixture.h"
#include "support/TestSecureStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

constexpr double reference = Clock::referenceDate2001;

// Entries made with the default date share one id, since the id comes from the date. Tests that
// look entries up by id need to give different dates.
ClipEntry text(const QString& t, double date = 700000000, bool sticky = false) {
    return ClipEntry{t, date, std::nullopt, sticky, std::nullopt, std::nullopt};
}

QStringList texts(const QList<ClipEntry>& entries) {
    QStringList list;
    for (const ClipEntry& e : entries)
        list.append(e.text);
    return list;
}

class ClipboardHistoryTest : public ClipboardFixture {
protected:
    // Reads the store again instead of asking the history, so it shows what was really written. A
    // list that cannot be read comes back as empty.
    QList<ClipEntry> stored() {
        return SecureStore::read<ClipEntry>(ClipboardHistory::fileName).value_or(QList<ClipEntry>());
    }
};

// One marker among the offered types is enough to refuse a copy, whatever the application. Types
// and application ids are both compared exactly, including letter case.
TEST(ClipboardHistoryRules, shouldRecordRefusesMarkersAndPasswordManagers) {
    const QStringList plain{QStringLiteral("text/plain")};
    const struct {
        const char* behaviour;
        QStringList types;
        std::optional<QString> app;
        bool record;
    } cases[] = {
        {"plain text without a frontmost application", plain, std::nullopt, true},
        {"plain text from an editor", plain, QStringLiteral("org.gnome.TextEditor.desktop"), true},
        {"a concealed marker next to the text",
         plain + QStringList{QStringLiteral("org.nspasteboard.ConcealedType")}, std::nullopt, false},
        {"the marker in lower case is another type",
         plain + QStringList{QStringLiteral("org.nspasteboard.concealedtype")}, std::nullopt, true},
        {"KDE's password manager hint", plain + QStringList{QStringLiteral("x-kde-passwordManagerHint")},
         std::nullopt, false},
        {"a copy from Bitwarden by its original id", plain, QStringLiteral("com.bitwarden.desktop"), false},
        {"a copy from KeePassXC's desktop entry", plain, QStringLiteral("org.keepassxc.KeePassXC.desktop"),
         false},
        {"a copy from Seahorse", plain, QStringLiteral("org.gnome.seahorse.Application.desktop"), false},
        {"application ids match exactly", plain, QStringLiteral("Org.KeepassXC.KeePassXC.desktop"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardHistory::shouldRecord(c.types, c.app), c.record) << c.behaviour;
    // The fixed counts make a change to either list show up here, and the loops check that each
    // listed value really leads to a refusal.
    EXPECT_EQ(ClipboardHistory::excludedTypes().size(), 8);
    for (const QString& marker : ClipboardHistory::excludedTypes())
        EXPECT_FALSE(ClipboardHistory::shouldRecord({marker}, std::nullopt)) << marker.toStdString();
    EXPECT_EQ(ClipboardHistory::excludedApps().size(), 9);
    for (const QString& app : ClipboardHistory::excludedApps() + ClipboardHistory::excludedLinuxApps())
        EXPECT_FALSE(ClipboardHistory::shouldRecord(plain, app)) << app.toStdString();
}

TEST(ClipboardHistoryRules, trimmingKeepsPinsAndCountsImagesApart) {
    QList<ClipEntry> list{text("a"), text("b", 1, true), text("c"), text("d")};
    // Pins do not use up the limit: "a" and "c" fill the two places, "b" stays in its position,
    // and "d" is dropped. With a limit of 0 only the pin remains.
    EXPECT_EQ(texts(ClipboardHistory::trimmed(list, 2)), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(texts(ClipboardHistory::trimmed(list, 0)), (QStringList{"b"}));

    ClipEntry image1 = text("i1"), image2 = text("i2"), pinnedImage = text("p", 1, true);
    image1.imagePNG = image2.imagePNG = pinnedImage.imagePNG = QByteArray("png");
    // Only unpinned images count here. The first one fills the limit, the text and the pinned
    // image pass, and "i2" is dropped.
    const QList<ClipEntry> mixed{image1, text("t"), pinnedImage, image2};
    EXPECT_EQ(texts(ClipboardHistory::trimmedImages(mixed, 1)), (QStringList{"i1", "t", "p"}));
}

TEST_F(ClipboardHistoryTest, recordsWhatIsCopiedAfterItStartsOnly) {
    pasteboard->copy(QStringLiteral("schon da"));
    ClipboardHistory& h = startHistory();
    // The start takes the present state of the clipboard as already seen, so this poll finds no
    // change.
    h.poll();
    EXPECT_TRUE(h.entries().isEmpty()) << "the text on the clipboard before the start";
    // The same text is recorded this time because a new copy is recognised by the clipboard having
    // changed, not by comparing contents.
    copy(QStringLiteral("schon da"), {}, QStringLiteral("org.gnome.TextEditor.desktop"));
    ASSERT_EQ(h.entries().size(), 1);
    EXPECT_EQ(h.entries().first().sourceApp, QStringLiteral("org.gnome.TextEditor.desktop"));
    EXPECT_EQ(h.entries().first().date, clock->now() - reference);
    EXPECT_EQ(texts(stored()), QStringList{"schon da"}) << "every change is written";

    copy(QStringLiteral("  \n "));
    EXPECT_EQ(h.entries().first().text, QStringLiteral("  \n ")) << "white space is recorded as it is";
    // Clearing also changes the clipboard, but there is no text to record, so both entries stay.
    pasteboard->clear();
    h.poll();
    EXPECT_EQ(h.entries().size(), 2) << "an empty clipboard";
}

TEST_F(ClipboardHistoryTest, aRefusedCopyIsConsumedAndNotRecordedLater) {
    ClipboardHistory& h = startHistory();
    copy(QStringLiteral("abc"), {}, QStringLiteral("com.bitwarden.desktop"));
    // Without a frontmost application the same text would be acceptable. If the refused change
    // were still pending, this second poll would record it.
    windows->frontmost.reset();
    h.poll();
    EXPECT_TRUE(h.entries().isEmpty());
    copy(QStringLiteral("geheim"), {QStringLiteral("org.nspasteboard.ConcealedType")});
    copy(QStringLiteral("offen"), {QStringLiteral("org.nspasteboard.concealedtype")});
    EXPECT_EQ(texts(h.entries()), QStringList{"offen"});
}

TEST_F(ClipboardHistoryTest, textsAreLimitedInUserPerceivedCharacters) {
    ClipboardHistory& h = startHistory();
    // Each "é" here is a letter and a combining accent: two UTF-16 units, one character.
    const QString accented = QStringLiteral("e\u0301");
    // This makes 262,144 UTF-16 units but only 131,072 characters, so a limit counted in units
    // would wrongly refuse it.
    copy(accented.repeated(131072));
    EXPECT_EQ(h.entries().size(), 1) << "131,072 characters are recorded";
    copy(accented.repeated(131073));
    EXPECT_EQ(h.entries().size(), 1) << "131,073 are not";
    // Plain letters take one unit each and meet the same limit, so the count of characters decides
    // in both cases.
    copy(QString(131073, QLatin1Char('x')));
    EXPECT_EQ(h.entries().size(), 1);
}

TEST_F(ClipboardHistoryTest, aTextCopiedAgainMovesUpAndKeepsItsPinAndNote) {
    ClipboardHistory& h = startHistory();
    copy(QStringLiteral("abc"));
    const QString firstId = h.entries().first().id();
    // setSticky returns the new pin state, not success, so true means pinned.
    ASSERT_EQ(h.setSticky(true, firstId), true);
    h.setNote(QStringLiteral("wichtig"), firstId);
    copy(QStringLiteral("xyz"));
    copy(QStringLiteral("abc"));
    EXPECT_EQ(texts(h.entries()), (QStringList{"abc", "xyz"}));
    const ClipEntry& top = h.entries().first();
    EXPECT_TRUE(top.sticky);
    EXPECT_EQ(top.note, QStringLiteral("wichtig"));
    EXPECT_EQ(top.date, clock->now() - reference);
    // The id follows the date, so the repeated copy gives the entry a new one, and an id taken
    // earlier no longer leads to it.
    EXPECT_NE(top.id(), firstId);
    EXPECT_EQ(stored(), h.entries());
}

TEST_F(ClipboardHistoryTest, theLimitsDropTheOldestUnpinnedEntriesOnly) {
    QList<ClipEntry> many;
    // The dates fall with the index, which makes "0" the newest and "9999" the oldest unpinned
    // entry.
    for (int i = 0; i < 10000; ++i)
        many.append(text(QString::number(i), 700000000 - i));
    for (int i = 0; i < 3; ++i)
        many.append(text(QStringLiteral("pin %1").arg(i), 600000000 - i, true));
    SecureStore::write(many, ClipboardHistory::fileName);
    ClipboardHistory& h = startHistory();
    // The limit of 10,000 applies to unpinned entries only, so the three pins come on top of it
    // and loading drops nothing.
    ASSERT_EQ(h.entries().size(), 10003);
    copy(QStringLiteral("neu"));
    EXPECT_EQ(h.entries().size(), 10003);
    EXPECT_EQ(h.entries().first().text, QStringLiteral("neu"));
    // The new entry moves "0" to "9998" down to places 1 to 9999. "9999" is dropped, and the pins
    // keep places 10000 to 10002 although they are older.
    EXPECT_EQ(h.entries().at(9999).text, QStringLiteral("9998"));
    EXPECT_EQ(h.entries().last().text, QStringLiteral("pin 2"));

    // Unpinning an entry behind 10,000 newer unpinned ones drops it at once.
    const QString pinId = h.entries().at(10000).id();
    // The false returned here is the new pin state. The entry then becomes the 10,001st unpinned
    // one and is trimmed in the same call, so its id is already unknown afterwards.
    EXPECT_EQ(h.setSticky(false, pinId), false);
    EXPECT_FALSE(h.entry(pinId));
    EXPECT_EQ(h.entries().size(), 10002);
    EXPECT_EQ(stored().size(), 10002);
    // An unknown id gives no value at all, which keeps it apart from an entry that has just been
    // unpinned.
    EXPECT_EQ(h.setSticky(true, QStringLiteral("clip:1.0")), std::nullopt);
}

TEST_F(ClipboardHistoryTest, theTwentyFirstImageDropsTheOldestUnpinnedImage) {
    ClipboardHistory& h = startHistory();
    const QByteArray png = TestSupport::pngOf(2, 2);
    h.recordScreenshot(png, QSizeF(1, 1), std::nullopt);
    // This first image is pinned before the others arrive, so it is the oldest but does not count
    // towards the limit.
    ASSERT_EQ(h.setSticky(true, h.entries().first().id()), true);
    copy(QStringLiteral("Text zwischen den Bildern"));
    // The loop adds 21 unpinned images, numbered 2 to 22, one more than the limit of 20. Number 2
    // is therefore the one that goes.
    for (int i = 2; i <= 22; ++i) {
        clock->advance(1);
        h.recordScreenshot(png, QSizeF(i, i), std::nullopt);
    }
    const QStringList all = texts(h.entries());
    // One pinned image, one text and twenty unpinned images.
    EXPECT_EQ(all.size(), 1 + 1 + 20);
    EXPECT_TRUE(all.contains(QStringLiteral("Bildschirmfoto 1×1"))) << "pinned";
    EXPECT_TRUE(all.contains(QStringLiteral("Text zwischen den Bildern")));
    EXPECT_FALSE(all.contains(QStringLiteral("Bildschirmfoto 2×2"))) << "the oldest unpinned image";
    EXPECT_TRUE(all.contains(QStringLiteral("Bildschirmfoto 22×22")));
}

TEST_F(ClipboardHistoryTest, aScreenshotRecordsItsTextBelowTheImageWithIdsOfTheirOwn) {
    ClipboardHistory& h = startHistory();
    const QByteArray png = TestSupport::pngOf(3, 2);
    // The clock stands still, as it may between two calls.
    h.recordScreenshot(png, QSizeF(1440.9, 900.2), QStringLiteral("Hallo"));
    // The size in the title is cut to whole numbers, not rounded: 1440.9 becomes 1440. The
    // recognised text comes second, although both are recorded in one call.
    ASSERT_EQ(texts(h.entries()), (QStringList{QStringLiteral("Bildschirmfoto 1440×900"), "Hallo"}));
    const ClipEntry& image = h.entries().at(0);
    const ClipEntry& recognised = h.entries().at(1);
    EXPECT_EQ(image.imagePNG, png);
    EXPECT_FALSE(image.note);
    EXPECT_EQ(recognised.note, QStringLiteral("Text aus Bildschirmfoto"));
    EXPECT_FALSE(recognised.isImage());
    // Both entries come from one clock reading, so equal dates would give equal ids, and a lookup
    // could not tell the image from its text.
    EXPECT_NE(image.id(), recognised.id());
    EXPECT_EQ(h.entry(image.id()), image);
    EXPECT_EQ(h.entry(recognised.id()), recognised);

    // A text of blanks counts as no text, so the two entries from before grow by one.
    h.recordScreenshot(png, QSizeF(10, 10), QStringLiteral(" \n\t "));
    EXPECT_EQ(h.entries().size(), 3) << "a recognised text of blanks adds only the image";
}

TEST_F(ClipboardHistoryTest, entriesAreFoundByTheExactIdText) {
    ClipboardHistory& h = startHistory();
    clock->set(1700000000.0);
    h.recordScreenshot(TestSupport::pngOf(1, 1), QSizeF(1, 1), std::nullopt);
    EXPECT_TRUE(h.entry(QStringLiteral("clip:1700000000.0")));
    // Several of these spell the same number, but ids are compared as text and not as values, so
    // only the form that id() produces is found.
    for (const char* other :
         {"clip:1700000000", "clip:1700000000.00", "clip:1.7e9", "1700000000.0", "clip: 1700000000.0"})
        EXPECT_FALSE(h.entry(QString::fromLatin1(other))) << other;
}

TEST_F(ClipboardHistoryTest, notesAreTrimmedAndBlankOnesRemoved) {
    ClipboardHistory& h = startHistory();
    copy(QStringLiteral("abc"));
    const QString id = h.entries().first().id();
    // The cases run in order on one entry, so the removing cases have something to remove: the
    // second clears "Wort" and the last clears the note with the line break.
    const struct {
        const char* behaviour;
        std::optional<QString> note;
        std::optional<QString> stored;
    } cases[] = {
        {"a word between blanks is stored alone", QStringLiteral("  Wort \n"), QStringLiteral("Wort")},
        {"blanks and a line break remove the note", QStringLiteral("  \n "), std::nullopt},
        {"a note with inner line breaks stays whole", QStringLiteral("a\nb"), QStringLiteral("a\nb")},
        {"no note removes it", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        h.setNote(c.note, id);
        EXPECT_EQ(h.entries().first().note, c.stored) << c.behaviour;
        EXPECT_EQ(stored().first().note, c.stored) << c.behaviour;
    }
    // The last case left the entry without a note, so a note written to the wrong entry would be
    // visible.
    h.setNote(QStringLiteral("x"), QStringLiteral("clip:1.0"));
    EXPECT_FALSE(h.entries().first().note) << "an unknown id changes nothing";
}

TEST_F(ClipboardHistoryTest, searchFindsNotesCaselessAndPutsPinsFirst) {
    ClipboardHistory& h = startHistory();
    copy(QStringLiteral("Rechnung Mai"));
    copy(QStringLiteral("Telefonnummer"));
    // At this point the newest entry is "Telefonnummer", which therefore matches the search only
    // through its note.
    h.setNote(QStringLiteral("für die rechnung"), h.entries().first().id());
    copy(QStringLiteral("nichts"));
    copy(QStringLiteral("RECHNUNG Juni"));
    // The newest entry stands first, so the first of the four copies is at index 3.
    h.setSticky(true, h.entries().at(3).id()); // Rechnung Mai
    // The pinned match comes first although it is the oldest, and the others follow from new to
    // old. An empty search returns the whole list.
    EXPECT_EQ(texts(h.search(QStringLiteral("RECHNUNG"))),
              (QStringList{"Rechnung Mai", "RECHNUNG Juni", "Telefonnummer"}));
    EXPECT_EQ(h.search(QString()).size(), 4);
    EXPECT_TRUE(h.search(QStringLiteral("xyz")).isEmpty());
}

TEST_F(ClipboardHistoryTest, anEntryPutBackIsRecordedAgainButAnImageIsNot) {
    ClipboardHistory& h = startHistory();
    copy(QStringLiteral("eins"));
    copy(QStringLiteral("zwei"));
    // "eins" stands at index 1 because "zwei" was copied after it.
    h.putOnPasteboard(h.entries().at(1));
    EXPECT_EQ(pasteboard->plainText(), QStringLiteral("eins"));
    clock->advance(1);
    h.poll();
    // The text put back is seen as a new copy by the next poll. It moves up instead of appearing
    // twice.
    EXPECT_EQ(texts(h.entries()), (QStringList{"eins", "zwei"}));

    const QByteArray png = TestSupport::pngOf(2, 2);
    h.recordScreenshot(png, QSizeF(2, 2), std::nullopt);
    h.putOnPasteboard(h.entries().first());
    EXPECT_EQ(pasteboard->image(), png);
    // The image on the pasteboard must not come back as a new entry; two texts and one image
    // remain.
    h.poll();
    EXPECT_EQ(h.entries().size(), 3);

    ClipEntry broken = text(QStringLiteral("Bildschirmfoto 9×9"));
    // These bytes cannot be read as an image, so the entry's text is put on the pasteboard
    // instead.
    broken.imagePNG = QByteArray("kein png");
    h.putOnPasteboard(broken);
    EXPECT_EQ(pasteboard->plainText(), QStringLiteral("Bildschirmfoto 9×9"));
}

TEST_F(ClipboardHistoryTest, theTimerPollsAndWorkersSeeAnUnchangingSnapshot) {
    ClipboardHistory& h = makeHistory();
    // A snapshot can be taken before the start and is then an empty list, not a null pointer.
    const ClipboardHistory::Snapshot before = h.snapshot();
    h.start();
    // A second start has to be harmless, and one entry is still all that results.
    h.start();
    pasteboard->copy(QStringLiteral("vom Timer"));
    // Nothing here calls poll(), so the entry can arrive only through the timer that start() sets
    // going.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !h.entries().isEmpty(); }));
    // A change replaces the shared list instead of editing it, so a worker can keep reading the
    // snapshot it took earlier.
    EXPECT_TRUE(before->isEmpty());
    EXPECT_EQ(texts(*h.snapshot()), QStringList{"vom Timer"});
}

TEST_F(ClipboardHistoryTest, aStartedHistoryReadsWhatAnEarlierOneWrote) {
    startHistory();
    copy(QStringLiteral("bleibt"));
    // The second history shares nothing with the first but the store and the fakes, so equal
    // entries prove that the dates were written as well.
    ClipboardHistory second(pasteboard, windows, clock);
    second.start();
    EXPECT_EQ(second.entries(), history->entries());
}

// A start while the keyring is locked reads nothing; what is copied meanwhile must not replace the
// stored history once the key can be had again.
TEST_F(ClipboardHistoryTest, aStartWithoutTheKeyDoesNotLoseTheStoredHistory) {
    // The key is put in place before the write, so the stored list is sealed with a key that can
    // be found again later.
    const QByteArray key = Crypto::newKey();
    keychain->setItem(QStringLiteral("de.korlumenwerk.Tastlin"), QStringLiteral("clipboard-key"), key);
    // This date works out to 1699995100, between "a" at 1700000000 and "b" at 1690000000, so the
    // stored list runs from new to old.
    ClipEntry pinned = text(QStringLiteral("c"), 1700000100 - reference - 5000, true);
    pinned.note = QStringLiteral("alt");
    SecureStore::write(QList<ClipEntry>{text(QStringLiteral("a"), 1700000000 - reference), pinned,
                                        text(QStringLiteral("b"), 1690000000 - reference)},
                       ClipboardHistory::fileName);
    QFile file(SecureStore::directory() + QStringLiteral("/clipboard.enc"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes are kept because the list could not be decoded for a comparison while the key
    // is withheld.
    const QByteArray sealed = file.readAll();
    file.close();

    // The store has just used the key for writing, so it is restarted before lookups begin to
    // fail.
    TestSecureStore::restart(keychain, clock);
    keychain->lookupStatus = Keychain::interactionNotAllowed;
    clock->set(1700001000);
    ClipboardHistory& h = startHistory();
    EXPECT_TRUE(h.entries().isEmpty());
    // This copy lives in memory only. It has the text of the stored pin, which makes the later
    // merge decide between two versions of one entry.
    copy(QStringLiteral("c"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), sealed) << "nothing is written without the key";
    file.close();

    clock->advance(300);
    // Lookups succeed again from here, but nothing is merged until the next copy leads to a write.
    keychain->lookupStatus.reset();
    copy(QStringLiteral("d"));
    // The newer entries "d" and "c" lead and the stored "a" and "b" follow. "c" appears once, at
    // its newer place, and takes over the pin and note of the stored version.
    EXPECT_EQ(texts(h.entries()), (QStringList{"d", "c", "a", "b"}));
    EXPECT_TRUE(h.entries().at(1).sticky) << "the stored pin survives the newer copy";
    EXPECT_EQ(h.entries().at(1).note, QStringLiteral("alt"));
    // The merged list has to reach the store and the snapshot too, otherwise workers or the next
    // start would see only a part of it.
    EXPECT_EQ(stored(), h.entries());
    EXPECT_EQ(*h.snapshot(), h.entries());
}

} // namespace
