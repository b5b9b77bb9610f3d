/*
 * Checks how SecureStore seals lists into files, gets its key from the keychain, and what it
 * leaves untouched when the key or a file cannot be used. The fixture hands the store a fake
 * keychain and a clock moved by hand, so a test sets the keychain's answers or advances time and
 * then counts the calls the store made. Files are planted at path() past the store and read back
 * either through it or as raw bytes. TestSecureStore::restart plays a new process start: keychain
 * and files stay, while the remembered key is dropped.
 */
#include "Core/Clipboard/SecureStore.h"

#include "Platform/Clock.h"
#include "doubles/Platform/Storage/FakeKeychain.h"
#include "Platform/Log.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/Storage/Crypto.h"
#include "Platform/Storage/RegularFile.h"
#include "support/TestSecureStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Service and account are spelled out here instead of being taken from the program. If the store
// looked for its key under another name, keys planted with these would not be found and
// storedKey() would come back empty.
const QString service = QStringLiteral("de.korlumenwerk.Tastlin");
const QString account = QStringLiteral("clipboard-key");
const QString fileName = QStringLiteral("clipboard.enc");

// A record with one required text, as the stores' records have.
struct Word {
    QString text;
    QJsonValue toJson() const { return QJsonObject{{QStringLiteral("text"), text}}; }
    // A value that is no object turns into an empty one, where the lookup gives undefined. So a
    // bare string, {"name":"x"} and {"text":3} all end at the same check and give nullopt.
    static std::optional<Word> fromJson(const QJsonValue& value) {
        const QJsonValue text = value.toObject().value(QStringLiteral("text"));
        if (!text.isString()) return std::nullopt;
        return Word{text.toString()};
    }
    bool operator==(const Word&) const = default;
};

QList<Word> words(std::initializer_list<const char*> texts) {
    QList<Word> list;
    for (const char* t : texts)
        list.append(Word{QString::fromUtf8(t)});
    return list;
}

QString path() {
    return SecureStore::directory() + QLatin1Char('/') + fileName;
}

// Reads the raw file without the store, so sealed bytes can be compared. A missing file and an
// empty one look alike here.
QByteArray fileBytes() {
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SecureStoreTest : public ::testing::Test {
protected:
    // The store has to be opened on the fakes before a test touches it. The log capture holds this
    // fixture's address, so TearDown must remove it before logLines is destroyed.
    void SetUp() override {
        keychain = std::make_shared<FakeKeychain>();
        clock = std::make_shared<ManualClock>();
        TestSecureStore::open(keychain, clock);
        Log::setCapture([this](const QString& line) { logLines.append(line); });
    }
    void TearDown() override {
        Log::setCapture({});
        TestSecureStore::close();
    }

    // Looks at the item directly: this works even while lookupStatus makes lookups fail, and does
    // not count in keychain->lookups. Without an item it gives an empty array.
    QByteArray storedKey() const { return keychain->item(service, account).value_or(QByteArray()); }
    // Seals and writes past the store, which therefore neither looks up nor makes a key. The file
    // then stands there like one left by an earlier run.
    void sealWith(const QByteArray& key, const QByteArray& json) {
        TestSupport::writeFile(path(), Crypto::seal(json, key).value());
    }

    std::shared_ptr<FakeKeychain> keychain;
    std::shared_ptr<ManualClock> clock;
    QStringList logLines;
};

TEST_F(SecureStoreTest, writesAPrivateSealedFileThatReadsBack) {
    SecureStore::write(words({"eins", "zwei"}), fileName);
    EXPECT_EQ(SecureStore::read<Word>(fileName), words({"eins", "zwei"}));
    EXPECT_FALSE(SecureStore::unavailable());

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions; 0600 means that the owner alone
    // may read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Nonce, ciphertext of the compact JSON, tag; nothing else.
    const QByteArray json = R"([{"text":"eins"},{"text":"zwei"}])";
    // The JSON above has 33 bytes, so the file has 12 + 33 + 16 = 61. A format with a header or
    // padding would fail here even if it read back well.
    const QByteArray bytes = fileBytes();
    EXPECT_EQ(bytes.size(), 12 + json.size() + 16);
    EXPECT_EQ(Crypto::open(bytes, storedKey()), json);

    // Replacing a file that someone opened up keeps the new one private.
    ::chmod(QFile::encodeName(path()).constData(), 0644);
    SecureStore::write(words({"drei"}), fileName);
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// List and key are the same both times, so a repeated nonce would show as two identical files.
// Writing each version back shows that reading takes the nonce from the file and not from memory.
TEST_F(SecureStoreTest, everyWriteHasAFreshNonceAndBothRead) {
    SecureStore::write(words({"gleich"}), fileName);
    const QByteArray first = fileBytes();
    SecureStore::write(words({"gleich"}), fileName);
    const QByteArray second = fileBytes();
    EXPECT_NE(first, second);
    for (const QByteArray& bytes : {first, second}) {
        TestSupport::writeFile(path(), bytes);
        EXPECT_EQ(SecureStore::read<Word>(fileName), words({"gleich"}));
    }
}

TEST_F(SecureStoreTest, aFileThatDoesNotOpenOrDecodeReadsAsNothing) {
    SecureStore::write(words({"x"}), fileName);
    const QByteArray key = storedKey();
    const QByteArray good = fileBytes();
    QByteArray flipped = good;
    // Byte 14 lies behind the 12-byte nonce, in the third byte of the ciphertext. XOR with 1 flips
    // one bit, so the byte surely differs from what was sealed.
    flipped[14] = static_cast<char>(flipped[14] ^ 0x01);
    // The first three rows and the empty file fail before there is any JSON; the other three are
    // sealed under the right key and open, so only decoding can reject them. Nonce and tag take 12
    // + 16 = 28 bytes, which makes 27 the longest file that is too short.
    const struct {
        const char* behaviour;
        QByteArray bytes;
    } cases[] = {
        {"27 bytes are shorter than nonce and tag", good.left(27)},
        {"one changed byte fails the tag", flipped},
        {"a file sealed under another key", Crypto::seal(R"([{"text":"x"}])", Crypto::newKey()).value()},
        {"JSON of another shape", Crypto::seal(R"([{"name":"x"}])", key).value()},
        {"an object instead of a list", Crypto::seal(R"({"text":"x"})", key).value()},
        {"not JSON at all", Crypto::seal("kein json", key).value()},
        {"an empty file", QByteArray()},
    };
    for (const auto& c : cases) {
        TestSupport::writeFile(path(), c.bytes);
        EXPECT_FALSE(SecureStore::read<Word>(fileName)) << c.behaviour;
    }
    QFile::remove(path());
    EXPECT_FALSE(SecureStore::read<Word>(fileName)) << "a missing file";
}

// No item is in the keychain, so the first read makes a key: one delete clears the place, one add
// stores the new one. The planted file was sealed under oldKey and cannot open with it.
TEST_F(SecureStoreTest, aMissingKeyIsMadeAndAnOlderFileNoLongerOpens) {
    const QByteArray oldKey = Crypto::newKey();
    sealWith(oldKey, R"([{"text":"alt"}])");
    const QByteArray old = fileBytes();
    EXPECT_FALSE(SecureStore::read<Word>(fileName));
    EXPECT_EQ(keychain->deletes, 1);
    EXPECT_EQ(keychain->adds, 1);
    EXPECT_EQ(storedKey().size(), 32);
    SecureStore::write(words({"neu"}), fileName);
    EXPECT_EQ(SecureStore::read<Word>(fileName), words({"neu"}));
    // Read, write and read again needed one lookup between them.
    EXPECT_EQ(keychain->lookups, 1) << "the key is kept for the rest of the process";
    // The old file is not lost: it waits beside the new one for its key to come back.
    QFile aside(path() + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(Crypto::open(aside.readAll(), oldKey), QByteArray(R"([{"text":"alt"}])"));
    EXPECT_EQ(logLines,
              QStringList{"[Tastlin] Datei mit dem jetzigen Schlüssel nicht lesbar, aufbewahrt als " +
                          path() + ".unreadable"});
    EXPECT_NE(old, fileBytes());
}

// The first round finds no copy and uses the plain ".unreadable"; the second finds that name taken
// and goes on to ".unreadable.2". An earlier copy is thus never overwritten by a later one.
TEST_F(SecureStoreTest, everyFileTheKeyDoesNotOpenIsSetAsideUnderItsOwnNumber) {
    SecureStore::write(words({"x"}), fileName);
    QByteArray flipped = fileBytes();
    flipped[14] = static_cast<char>(flipped[14] ^ 0x01);
    const QByteArray foreign = Crypto::seal(R"([{"text":"x"}])", Crypto::newKey()).value();
    for (const QByteArray& bytes : {flipped, foreign}) {
        TestSupport::writeFile(path(), bytes);
        // The restart makes the store meet the planted bytes as a file from an earlier run, not as
        // one it has just written itself.
        TestSecureStore::restart(keychain, clock);
        SecureStore::write(words({"neu"}), fileName);
        EXPECT_EQ(SecureStore::read<Word>(fileName), words({"neu"}));
    }
    for (const auto& [suffix, bytes] :
         {std::pair{".unreadable", flipped}, std::pair{".unreadable.2", foreign}}) {
        QFile aside(path() + suffix);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << suffix;
        EXPECT_EQ(aside.readAll(), bytes) << suffix;
    }
    // A file this process wrote itself, or that opened, is replaced as usual.
    SecureStore::write(words({"wieder"}), fileName);
    EXPECT_FALSE(QFile::exists(path() + ".unreadable.3"));
}

// Copies are numbered upwards and the lowest numbers are removed once there are more than
// RegularFile::asideLimit. A full set must not stop the store from saving.
TEST_F(SecureStoreTest, afterManyCopiesSetAsideTheOldestMakeRoomAndSavingGoesOn) {
    // The first copy carries no number: 1 gives ".unreadable", 2 gives ".unreadable.2".
    const auto asideName = [](int n) {
        return path() + ".unreadable" + (n == 1 ? QString() : "." + QString::number(n));
    };
    for (int n = 1; n <= 999; ++n)
        TestSupport::writeFile(asideName(n), "Kopie " + QByteArray::number(n));
    // Clearing old copies must go by the number at the end; matching the prefix alone would delete
    // this file too.
    const QString foreignName = path() + ".unreadable.x"; // not one of ours, whatever it is
    TestSupport::writeFile(foreignName, "fremd");
    // Numbers 1 to 999 are taken, so the next copy is 1000 and the one after it 1001. Numbers
    // freed by the clearing are not used again, which keeps the highest number the newest copy.
    for (const int newest : {1000, 1001}) {
        SCOPED_TRACE(newest);
        TestSupport::writeFile(path(), "beschädigt " + QByteArray::number(newest));
        TestSecureStore::restart(keychain, clock);
        SecureStore::write(words({"neu"}), fileName);
        EXPECT_EQ(SecureStore::read<Word>(fileName), words({"neu"})) << "the history is saved again";
        QFile aside(asideName(newest));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), "beschädigt " + QByteArray::number(newest));
        // With a limit of L, the copies from newest - L + 1 up to newest remain, which is exactly
        // L files. The count and the two checks at the lower edge together pin down that range.
        int kept = 0;
        for (int n = 1; n <= newest; ++n)
            kept += QFile::exists(asideName(n));
        EXPECT_EQ(kept, int(RegularFile::asideLimit));
        EXPECT_FALSE(QFile::exists(asideName(newest - int(RegularFile::asideLimit)))) << "the oldest went";
        EXPECT_TRUE(QFile::exists(asideName(newest - int(RegularFile::asideLimit) + 1)));
    }
    EXPECT_TRUE(QFile::exists(foreignName));
}

// An item is there and the lookup succeeds, but 16 bytes are not the 32 the store needs. It is
// treated like a missing key: deleted, then made anew.
TEST_F(SecureStoreTest, aKeyOfTheWrongLengthIsReplaced) {
    keychain->setItem(service, account, QByteArray(16, 'k'));
    SecureStore::write(words({"x"}), fileName);
    EXPECT_EQ(keychain->deletes, 1);
    EXPECT_EQ(storedKey().size(), 32);
    EXPECT_EQ(SecureStore::read<Word>(fileName), words({"x"}));
}

// A planted key of the right length must be left alone, because replacing it would make every file
// sealed under it unreadable.
TEST_F(SecureStoreTest, anExistingKeyIsUsedAsItIs) {
    const QByteArray key = Crypto::newKey();
    keychain->setItem(service, account, key);
    sealWith(key, R"([{"text":"vorhanden"}])");
    EXPECT_EQ(SecureStore::read<Word>(fileName), words({"vorhanden"}));
    EXPECT_EQ(keychain->deletes + keychain->adds, 0);
}

// The keychain has no key and refuses the new one. A file sealed now could not be opened after the
// next start, so none is written and the store reports itself unavailable.
TEST_F(SecureStoreTest, aFailedAddLeavesNoKeyAndLogsNothing) {
    keychain->addStatus = Keychain::interactionNotAllowed;
    SecureStore::write(words({"x"}), fileName);
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_TRUE(SecureStore::unavailable());
    EXPECT_TRUE(logLines.isEmpty());
}

// Only a missing item or one of the wrong length may lead to a new key. With any status in this
// list the key may still exist, so deleting it would cost the user the stored files.
TEST_F(SecureStoreTest, anyOtherStatusTouchesNothingAndPausesFor300Seconds) {
    for (const int status : {-25308, -25293, -128, -25291, -26275, int(Keychain::otherFailure)}) {
        // Drops the key remembered from the round before; with it the store would not ask the
        // keychain and the status would have no effect.
        TestSecureStore::restart(keychain, clock);
        const QByteArray key = Crypto::newKey();
        keychain->setItem(service, account, key);
        sealWith(key, R"([{"text":"behalten"}])");
        // Every sealing uses a fresh nonce, so equal bytes later mean that nothing was written,
        // not merely that the content is the same.
        const QByteArray before = fileBytes();
        keychain->lookupStatus = status;
        keychain->lookups = keychain->deletes = keychain->adds = 0;
        logLines.clear();

        SecureStore::write(words({"x"}), fileName);
        EXPECT_EQ(keychain->lookups, 1) << status;
        EXPECT_EQ(keychain->deletes + keychain->adds, 0) << status;
        EXPECT_EQ(storedKey(), key) << status;
        EXPECT_EQ(fileBytes(), before) << status;
        EXPECT_TRUE(SecureStore::unavailable()) << status;
        EXPECT_EQ(logLines, QStringList{QStringLiteral("[Tastlin] Schluessel nicht lesbar (Status ") +
                                        QString::number(status) + QStringLiteral(") — nichts geloescht")});

        // 299.9 seconds are still inside the pause. The 0.1 added below brings it to 300, and at
        // that point the keychain may be asked again.
        clock->advance(299.9);
        SecureStore::write(words({"x"}), fileName);
        EXPECT_FALSE(SecureStore::read<Word>(fileName));
        EXPECT_EQ(keychain->lookups, 1) << "within the pause the keyring is left alone";

        clock->advance(0.1);
        keychain->lookupStatus.reset();
        // Reading "behalten" shows that neither of the two writes made during the failure reached
        // the file, nor was held back and written later.
        EXPECT_EQ(SecureStore::read<Word>(fileName), words({"behalten"}));
        EXPECT_EQ(keychain->lookups, 2) << "after 300 seconds it is asked again";
        EXPECT_FALSE(SecureStore::unavailable());
    }
}

// Key and file fit together and the keychain would answer, so the read can only fail because the
// program does not run as the installed app.
TEST_F(SecureStoreTest, outsideTheInstalledProgramNothingIsWrittenAndTheKeyringIsNeverAsked) {
    AppIdentity::overrideRunningAsApp(false);
    const QByteArray key = Crypto::newKey();
    keychain->setItem(service, account, key);
    sealWith(key, R"([{"text":"echt"}])");
    const QByteArray before = fileBytes();

    EXPECT_FALSE(SecureStore::read<Word>(fileName));
    EXPECT_TRUE(SecureStore::unavailable());
    SecureStore::write(words({"wegwerf"}), fileName);
    SecureStore::writeMerging<Word>(words({"wegwerf"}), fileName,
                                    [](const QList<Word>& a, const QList<Word>&) { return a; });
    // The first name tests that an existing file is not overwritten, this one that a new file is
    // not created.
    SecureStore::write(words({"wegwerf"}), QStringLiteral("snippets.enc"));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_FALSE(QFile::exists(SecureStore::directory() + QStringLiteral("/snippets.enc")));
    EXPECT_EQ(keychain->calls(), 0);
}

// A start with a locked keyring reads nothing; the entries copied meanwhile must not replace the
// stored ones once the key is back.
TEST_F(SecureStoreTest, theFirstWriteAfterAReadWithoutKeyMergesTheStoredList) {
    const QByteArray key = Crypto::newKey();
    keychain->setItem(service, account, key);
    sealWith(key, R"([{"text":"a"},{"text":"b"}])");
    keychain->lookupStatus = Keychain::interactionNotAllowed;
    // Puts the caller's list first and removes no duplicates, so the result shows which argument
    // was which and how often the merge ran.
    const auto merge = [](const QList<Word>& current, const QList<Word>& stored) { return current + stored; };

    EXPECT_FALSE(SecureStore::read<Word>(fileName));
    EXPECT_FALSE(SecureStore::wasReadWithKey(fileName));
    // Without the key there is nothing to merge with: the caller gets its own list back and the
    // file keeps "a" and "b".
    EXPECT_EQ(SecureStore::writeMerging<Word>(words({"c"}), fileName, merge), words({"c"}));

    clock->advance(300);
    keychain->lookupStatus.reset();
    // The file has still not been read with the key, so its list is fetched and merged before
    // writing: {c, d} + {a, b} gives {c, d, a, b}. A plain write would have lost "a" and "b".
    EXPECT_EQ(SecureStore::writeMerging<Word>(words({"c", "d"}), fileName, merge),
              words({"c", "d", "a", "b"}));
    EXPECT_EQ(SecureStore::read<Word>(fileName), words({"c", "d", "a", "b"}));
    // Merged once: from now on the caller's list is the whole truth.
    EXPECT_EQ(SecureStore::writeMerging<Word>(words({"e"}), fileName, merge), words({"e"}));
    EXPECT_EQ(SecureStore::read<Word>(fileName), words({"e"}));
}

// The successful read counts as having seen the file, so the merge is skipped. Had it run, the
// result would be {b, a}.
TEST_F(SecureStoreTest, aFileReadWithTheKeyIsNotMergedAgain) {
    const QByteArray key = Crypto::newKey();
    keychain->setItem(service, account, key);
    sealWith(key, R"([{"text":"a"}])");
    ASSERT_EQ(SecureStore::read<Word>(fileName), words({"a"}));
    const auto merge = [](const QList<Word>& current, const QList<Word>& stored) { return current + stored; };
    // The caller removed "a" on purpose; it must not come back.
    EXPECT_EQ(SecureStore::writeMerging<Word>(words({"b"}), fileName, merge), words({"b"}));
}

// The first write fails for want of the key, the second comes after the pause and seals the list,
// so the log lines of both ways are searched. The key is looked for as hex and as Base64, the
// usual forms in which bytes end up in text.
TEST_F(SecureStoreTest, neitherKeyNorContentReachesTheLog) {
    keychain->lookupStatus = Keychain::interactionNotAllowed;
    SecureStore::write(words({"geheim-123"}), fileName);
    clock->advance(300);
    keychain->lookupStatus.reset();
    SecureStore::write(words({"geheim-123"}), fileName);
    ASSERT_EQ(SecureStore::read<Word>(fileName), words({"geheim-123"}));
    const QByteArray key = storedKey();
    for (const QString& line : logLines) {
        EXPECT_FALSE(line.contains(QStringLiteral("geheim")));
        EXPECT_FALSE(line.contains(QString::fromLatin1(key.toHex())));
        EXPECT_FALSE(line.contains(QString::fromLatin1(key.toBase64())));
    }
}

TEST_F(SecureStoreTest, aKeySetUpAnewKeepsTheOldFilesAsideAndARefusedOneChangesNothing) {
    const QString snippets = QStringLiteral("snippets.enc");
    const QString snippetsPath = SecureStore::directory() + QLatin1Char('/') + snippets;
    const QByteArray oldKey = Crypto::newKey();
    keychain->setItem(service, account, oldKey);
    sealWith(oldKey, R"([{"text":"alt"}])");
    TestSupport::writeFile(snippetsPath, Crypto::seal(R"([{"text":"gruss"}])", oldKey).value());
    const QByteArray clipBefore = fileBytes();
    // This status stays set to the end of the test. Whatever works after the renewal therefore
    // works without a successful lookup.
    keychain->lookupStatus = Keychain::otherFailure; // the keyring answers, but not with the key
    SecureStore::write(words({"neu"}), fileName);
    ASSERT_TRUE(SecureStore::unavailable());

    // A keyring that takes no new key: both files keep their names and contents, the old item stays.
    keychain->addStatus = Keychain::interactionNotAllowed;
    // The refusal has to come before any file is moved. Files set aside without a new key in place
    // would be gone from their names for nothing.
    EXPECT_FALSE(SecureStore::renewKey({fileName, snippets}).ok);
    EXPECT_EQ(fileBytes(), clipBefore);
    EXPECT_TRUE(QFile::exists(snippetsPath));
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".unreadable")));
    EXPECT_TRUE(SecureStore::unavailable());

    keychain->addStatus.reset();
    const SecureStore::Renewal renewal = SecureStore::renewKey({fileName, snippets});
    ASSERT_TRUE(renewal.ok);
    // The paths come back in the order in which the names were passed.
    EXPECT_EQ(renewal.setAside, (QStringList{path() + QStringLiteral(".unreadable"),
                                             snippetsPath + QStringLiteral(".unreadable")}));
    QFile aside(path() + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), clipBefore) << "the old file is kept byte for byte";
    EXPECT_NE(storedKey(), oldKey);
    EXPECT_EQ(storedKey().size(), Crypto::keyLength);
    EXPECT_FALSE(SecureStore::unavailable());

    // From now on the store writes and reads with the new key, without asking the keyring again.
    keychain->lookups = 0;
    // A lookup would still fail here, so write and read can only succeed with the key that
    // renewKey left in memory.
    SecureStore::write(words({"neu"}), fileName);
    EXPECT_EQ(SecureStore::read<Word>(fileName), words({"neu"}));
    EXPECT_EQ(keychain->lookups, 0);
}

} // namespace
