/*
 * Follows Caffeine from typed text to a held power assertion: parse turns text into an Intent,
 * apply acts on it through a recording inhibitor, and row, describeState and badge put the result
 * into German words. Caffeine's state belongs to the whole process, so table tests that change it
 * call stop before each row sets up its own starting point. A hold is also written to UserDefaults
 * under "caffeine", from where restore picks it up again. Expected times count from the fixture's
 * clock, which starts at 15:00 on 10 June 2026, Berlin time; one test swaps in the system clock to
 * see the timer fire by itself.
 */
#include "Core/System/Caffeine.h"
#include "Platform/Storage/UserDefaults.h"
#include "support/CaffeineFixture.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <limits>

namespace {

using Caffeine::Intent;
using Caffeine::Kind;

// Local wall time in the test's zone (Europe/Berlin), as seconds since 1970.
double local(const char* iso) {
    // ISO text without a zone suffix is read as local time, so the result depends on the process
    // running in the zone named above.
    return static_cast<double>(
        QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch());
}
// Names a moment in UTC, by adding the Z that Qt's ISO parser takes as that zone. The clock-change
// rows need it: on those nights a local time such as 02:30 either does not exist or occurs twice,
// so local could not name one moment for it.
double utc(const char* iso) {
    return static_cast<double>(
        QDateTime::fromString(QString::fromLatin1(iso) + QLatin1Char('Z'), Qt::ISODate).toSecsSinceEpoch());
}

class CaffeineTest : public CaffeineFixture {
protected:
    void SetUp() override {
        CaffeineFixture::SetUp();
        // A hold left in the settings by an earlier test would otherwise show up in the checks on
        // stored state.
        UserDefaults::remove(QStringLiteral("caffeine"));
    }

    // Gives no value both for a missing key and for an entry of another type, so a comparison with
    // storedAs fails in either case and an empty dictionary stays distinct from a missing one.
    static std::optional<QVariantMap> stored() {
        const QVariant value = UserDefaults::value(QStringLiteral("caffeine"));
        if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
        return value.toMap();
    }
    // Builds the exact dictionary a hold is expected to leave behind. The end is text in either
    // form: "endless", or the seconds since 1970 with one decimal.
    static QVariantMap storedAs(const char* kind, const QString& until) {
        return {{QStringLiteral("kind"), QString::fromLatin1(kind)}, {QStringLiteral("until"), until}};
    }
};

// With the clock at 15:00, "15:30" is still ahead and means today, while "14:00" and "9:5" have
// passed and mean 11 June. Text that cannot be used keeps its original spelling inside the invalid
// intent, because the row later quotes it back to the user.
TEST_F(CaffeineTest, parseReadsEveryFormOfTypedText) {
    struct Row {
        const char* behaviour;
        QString text;
        Intent intent;
    };
    // The two long counts sit on either side of the 64-bit limit: 2^63 - 1 is accepted as minutes,
    // and one more is invalid instead of wrapping round to a negative count, which would mean off.
    const Row rows[] = {
        {"empty text toggles", "", Intent::toggle()},
        {"blanks alone toggle", " \t\u00a0", Intent::toggle()},
        {"plus is without end", "+", Intent::endless()},
        {"the rest after a plus is not read", "+5", Intent::endless()},
        {"star lets the screen sleep", "*", Intent::endlessSystem()},
        {"hyphen switches off", "-", Intent::off()},
        {"minus sign switches off", "\u2212", Intent::off()},
        {"a negative count switches off", "-5", Intent::off()},
        {"a count is minutes", "30", Intent::minutes(30)},
        {"blanks around a count", " 30\t", Intent::minutes(30)},
        {"the largest count", "9223372036854775807",
         Intent::minutes(std::numeric_limits<std::int64_t>::max())},
        {"zero minutes", "0", Intent::invalid("0")},
        {"a count beyond 64 bits", "9223372036854775808", Intent::invalid("9223372036854775808")},
        {"a word", "abc", Intent::invalid("abc")},
        {"a line break is not a blank", "\n30", Intent::invalid("\n30")},
        {"no 25th hour", "25:00", Intent::invalid("25:00")},
        {"a one-digit minute", "9:5", Intent::until(local("2026-06-11T09:05:00"))},
        {"a later time today", "15:30", Intent::until(local("2026-06-10T15:30:00"))},
        {"an earlier time is tomorrow", "14:00", Intent::until(local("2026-06-11T14:00:00"))},
        {"no 60th minute", "14:60", Intent::invalid("14:60")},
        {"three minute digits", "14:005", Intent::invalid("14:005")},
        {"no hour", ":30", Intent::invalid(":30")},
        {"no minute", "14:", Intent::invalid("14:")},
        {"seconds are not read", "14:00:00", Intent::invalid("14:00:00")},
        {"blanks inside a time", "14: 00", Intent::invalid("14: 00")},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the streamed text
    // tells which row it was.
    for (const auto& r : rows)
        EXPECT_EQ(Caffeine::parse(r.text), r.intent) << r.behaviour;
}

// Each row brings its own current time, which is passed to clockTime directly, so the fixture's
// clock plays no part here.
TEST_F(CaffeineTest, clockTimeIsTheNextSuchTimeAcrossMidnightAndClockChanges) {
    struct Row {
        const char* behaviour;
        double now;
        QString text;
        double expected;
    };
    // On 29 March 2026 Berlin goes from 02:00 straight to 03:00 at 01:00 UTC. The skipped 2:30
    // therefore gives 01:00 UTC, the same moment as 3:00. On 25 October 03:00 falls back to 02:00,
    // also at 01:00 UTC, so 2:30 occurs at 00:30 and again at 01:30 UTC, and the first one counts.
    // At 00:45 UTC that first one is over; the second is passed by and the answer is 2:30 the next
    // day, 01:30 UTC on the 26th.
    const Row rows[] = {
        {"after midnight is tomorrow", local("2026-06-10T23:50:00"), "0:10", local("2026-06-11T00:10:00")},
        {"a few minutes later is today", local("2026-06-10T23:50:00"), "23:55", local("2026-06-10T23:55:00")},
        {"the time now is tomorrow", local("2026-06-10T23:50:00"), "23:50", local("2026-06-11T23:50:00")},
        {"a skipped time gives the moment the clock jumps", utc("2026-03-28T23:30:00"), "2:30",
         utc("2026-03-29T01:00:00")},
        {"the first time after the jump", utc("2026-03-28T23:30:00"), "3:00", utc("2026-03-29T01:00:00")},
        {"the last time before the jump", utc("2026-03-28T23:30:00"), "1:59", utc("2026-03-29T00:59:00")},
        {"a skipped time tomorrow", local("2026-03-28T12:00:00"), "2:30", utc("2026-03-29T01:00:00")},
        {"a time past the jump, across it", local("2026-03-28T12:00:00"), "12:00",
         utc("2026-03-29T10:00:00")},
        {"a repeated time gives the first", utc("2026-10-24T22:30:00"), "2:30", utc("2026-10-25T00:30:00")},
        {"the start of the repeated hour", utc("2026-10-24T22:30:00"), "2:00", utc("2026-10-25T00:00:00")},
        {"after the repeated hour", utc("2026-10-24T22:30:00"), "3:00", utc("2026-10-25T02:00:00")},
        {"a first occurrence already past is tomorrow", utc("2026-10-25T00:45:00"), "2:30",
         utc("2026-10-26T01:30:00")},
    };
    for (const auto& r : rows) {
        const auto time = Caffeine::clockTime(r.text, r.now);
        // ASSERT stops the test here because the next check dereferences the optional.
        ASSERT_TRUE(time) << r.behaviour;
        // Comparing as QDateTime in UTC makes a failure print readable dates instead of two large
        // numbers. The casts drop fractions of a second, which the inputs do not have.
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(*time), Qt::UTC),
                  QDateTime::fromSecsSinceEpoch(static_cast<qint64>(r.expected), Qt::UTC))
            << r.behaviour;
    }
}

// endLabel is given a moment in time, remaining measures from the clock to such a moment. Labels
// pad both parts to two digits (08:05), and the 13th, three days on, is also worded "morgen".
TEST_F(CaffeineTest, endLabelsAndTimeLeft) {
    const double now = clock->now();
    EXPECT_EQ(Caffeine::endLabel(local("2026-06-10T15:30:00")), QStringLiteral("15:30"));
    EXPECT_EQ(Caffeine::endLabel(local("2026-06-11T14:00:00")), QStringLiteral("morgen 14:00"));
    EXPECT_EQ(Caffeine::endLabel(local("2026-06-13T08:05:00")), QStringLiteral("morgen 08:05"));
    struct Row {
        const char* behaviour;
        double seconds;
        QString shown;
    };
    // Time left is rounded up to whole minutes and is at least one: 59.2 minutes become 60 and so
    // "1 Std", 10 seconds become "1 Min", and an end 300 seconds ago still reads "1 Min". A part
    // that is zero is left out, and hours are not gathered into days, hence "24 Std".
    const Row rows[] = {
        {"half an hour", 30 * 60, "30 Min"},
        {"59.2 minutes round up to an hour", 59.2 * 60, "1 Std"},
        {"hours and minutes", 125 * 60, "2 Std 5 Min"},
        {"ten seconds are a minute", 10, "1 Min"},
        {"a time past is still a minute", -300, "1 Min"},
        {"a day", 24 * 3600, "24 Std"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Caffeine::remaining(now + r.seconds), r.shown) << r.behaviour;
}

// A missing badge and an empty one are different results, so the expected value is optional. The
// moon in the badge goes with the clause saying that the screen may sleep.
TEST_F(CaffeineTest, stateTextsAndBadge) {
    struct Row {
        const char* behaviour;
        // A function rather than a value, because the hold must be made after the stop of its own
        // row and not while the table is being built.
        std::function<void()> setUp;
        QString state;
        std::optional<QString> badge;
    };
    // From 15:00, 65 minutes end at 16:05 and 09:00 the next day is 18 hours away. The last row
    // calls hold directly to combine an end with the system kind; endlessSystem, the intent used
    // for that kind, has no end.
    const Row rows[] = {
        {"asleep", [] {}, "Schläft normal", std::nullopt},
        {"without end", [] { Caffeine::apply(Intent::endless()); }, "Wach ohne Ende", "∞"},
        {"without end, screen may sleep", [] { Caffeine::apply(Intent::endlessSystem()); },
         "Wach ohne Ende, Bildschirm darf schlafen", "∞ ☾"},
        {"with an end today", [] { Caffeine::apply(Intent::minutes(65)); },
         "Wach bis 16:05 (noch 1 Std 5 Min)", "16:05"},
        {"with an end tomorrow, screen may sleep",
         [] { Caffeine::hold(local("2026-06-11T09:00:00"), Kind::system); },
         "Wach bis morgen 09:00 (noch 18 Std), Bildschirm darf schlafen", "morgen 09:00 ☾"},
    };
    for (const auto& r : rows) {
        // Without this the "asleep" row, whose setUp does nothing, would depend on what ran before
        // it.
        Caffeine::stop();
        r.setUp();
        EXPECT_EQ(Caffeine::describeState(), r.state) << r.behaviour;
        EXPECT_EQ(Caffeine::badge(), r.badge) << r.behaviour;
    }
}

// row words an intent against the present state without carrying it out, so the same intent gets
// different subtitles. The four lambdas supply those states: asleep, endless with the screen on,
// endless with the screen free to sleep, and 30 minutes with the screen on.
TEST_F(CaffeineTest, rowsDescribeWhatEnterWouldDo) {
    const auto asleep = [] { Caffeine::stop(); };
    const auto endlessDisplay = [] { Caffeine::apply(Intent::endless()); };
    const auto endlessSystem = [] { Caffeine::apply(Intent::endlessSystem()); };
    const auto timed = [] { Caffeine::apply(Intent::minutes(30)); };
    struct Row {
        const char* behaviour;
        std::function<void()> setUp;
        Intent intent;
        QString title;
        QString subtitle;
    };
    // At 15:00, 90 minutes end at 16:30 and 600 minutes at 01:00 the next day, so the second label
    // gains "morgen". While awake, a new time adds that it replaces the running one. For the
    // endless intents the wording turns on kind and end: the same kind without end is already
    // running, the same kind with an end loses its limit, and the other kind is a switch.
    const Row rows[] = {
        {"minutes while asleep", asleep, Intent::minutes(90), "Wach für 90 Minuten",
         "bis 16:30 · Enter aktiviert"},
        {"minutes while awake replace the running time", endlessDisplay, Intent::minutes(600),
         "Wach für 600 Minuten", "bis morgen 01:00 · Enter aktiviert — ersetzt die laufende Zeit"},
        {"a clock time", asleep, Intent::until(local("2026-06-10T15:30:00")), "Wach bis 15:30",
         "noch 30 Min · Enter aktiviert"},
        {"a clock time tomorrow while awake", timed, Intent::until(local("2026-06-11T14:00:00")),
         "Wach bis morgen 14:00", "noch 23 Std · Enter aktiviert — ersetzt die laufende Zeit"},
        {"text not understood", asleep, Intent::invalid("abc"), "„abc“ verstehe ich nicht",
         "Minuten (30) oder Uhrzeit (14:00) · + ohne Ende · * Bildschirm darf schlafen · − aus · leer = "
         "umschalten"},
        {"toggle while awake", timed, Intent::toggle(), "Wach bis 15:30 (noch 30 Min)", "Enter schaltet ab"},
        {"toggle while asleep", asleep, Intent::toggle(), "Wach halten",
         "Schläft normal · Enter hält wach — ohne Ende"},
        {"without end while asleep", asleep, Intent::endless(), "Wach ohne Ende",
         "Enter aktiviert — der Bildschirm bleibt an"},
        {"without end while the screen may sleep", endlessSystem, Intent::endless(), "Wach ohne Ende",
         "Enter stellt um — der Bildschirm bleibt dann an"},
        {"without end while already so", endlessDisplay, Intent::endless(), "Wach ohne Ende", "Läuft schon"},
        {"without end while timed", timed, Intent::endless(), "Wach ohne Ende",
         "Enter hebt die Befristung auf"},
        {"screen may sleep while asleep", asleep, Intent::endlessSystem(),
         "Wach ohne Ende, Bildschirm darf schlafen",
         "Enter aktiviert — aus geht der Bildschirm nach der Zeit aus den Systemeinstellungen"},
        {"screen may sleep while already so", endlessSystem, Intent::endlessSystem(),
         "Wach ohne Ende, Bildschirm darf schlafen", "Läuft schon"},
        {"screen may sleep while it stays on", timed, Intent::endlessSystem(),
         "Wach ohne Ende, Bildschirm darf schlafen",
         "Enter stellt um — der Bildschirm darf dann schlafen, der Computer bleibt wach"},
        {"off while awake", endlessSystem, Intent::off(), "Schlaf wieder erlauben", "Enter schaltet ab"},
        {"off while asleep", asleep, Intent::off(), "Schlaf wieder erlauben", "Ist schon aus"},
    };
    for (const auto& r : rows) {
        Caffeine::stop();
        r.setUp();
        EXPECT_EQ(Caffeine::row(r.intent), (Caffeine::Row{r.title, r.subtitle})) << r.behaviour;
    }
}

// One hold is taken through each change in turn, so every step relies on the state left by the one
// before, and the change count adds up across them.
TEST_F(CaffeineTest, holdingAgainKeepsTheAssertionOfTheSameKindAndReplacesTheOther) {
    int changes = 0;
    Caffeine::setOnChange([&] { ++changes; });

    Caffeine::apply(Intent::minutes(30));
    // 30 minutes are 1800 seconds. The fake clock stands still between apply and this line, so the
    // exact comparison of doubles below holds.
    const double end = clock->now() + 1800;
    EXPECT_EQ(Caffeine::until(), end);
    EXPECT_TRUE(Caffeine::hasEndTimer());
    EXPECT_EQ(inhibitor->requests,
              (QList<FakePowerInhibitor::Request>{{PowerInhibitor::Kind::display, "Tastlin: wach halten"}}));
    const std::uint32_t first = Caffeine::assertion();
    // Zero is the value for "no assertion", which the check after the toggle relies on.
    EXPECT_NE(first, 0u);
    char written[64];
    // Repeats the stored format with one decimal. Another precision would give different text and
    // the dictionaries would not compare equal, even for the same time.
    std::snprintf(written, sizeof written, "%.1f", end);
    EXPECT_EQ(stored(), storedAs("display", QString::fromLatin1(written)));
    EXPECT_EQ(changes, 1);

    // The kind stays display, so the assertion is kept and no second request is made; only the end
    // changes, which removes the timer and rewrites the stored entry.
    Caffeine::apply(Intent::endless());
    EXPECT_EQ(Caffeine::assertion(), first);
    EXPECT_EQ(inhibitor->requests.size(), 1);
    EXPECT_FALSE(Caffeine::hasEndTimer());
    EXPECT_EQ(Caffeine::until(), Caffeine::distantFuture);
    EXPECT_EQ(stored(), storedAs("display", "endless"));

    // Another kind cannot reuse the assertion: a second request is made and the first is given
    // back. The held set below must contain just the new one, so no assertion is left over.
    Caffeine::apply(Intent::endlessSystem());
    EXPECT_EQ(inhibitor->released, QList<std::uint32_t>{first});
    ASSERT_EQ(inhibitor->requests.size(), 2);
    EXPECT_EQ(inhibitor->requests.last(),
              (FakePowerInhibitor::Request{PowerInhibitor::Kind::system,
                                           "Tastlin: wach halten, Bildschirm darf schlafen"}));
    EXPECT_EQ(Caffeine::kind(), Kind::system);
    EXPECT_EQ(inhibitor->held, QSet<std::uint32_t>{Caffeine::assertion()});
    EXPECT_EQ(stored(), storedAs("system", "endless"));

    // Toggling while awake ends it all.
    Caffeine::apply(Intent::toggle());
    EXPECT_FALSE(Caffeine::isAwake());
    EXPECT_EQ(Caffeine::assertion(), 0u);
    EXPECT_TRUE(inhibitor->held.isEmpty());
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("caffeine")));
    // One notification for each of the four calls to apply so far, including the one that kept its
    // assertion.
    EXPECT_EQ(changes, 4);

    // Toggling while asleep holds without end, screen on.
    Caffeine::apply(Intent::toggle());
    EXPECT_EQ(Caffeine::until(), Caffeine::distantFuture);
    EXPECT_EQ(Caffeine::kind(), Kind::display);
    // Text that was not understood leaves a running hold as it is.
    Caffeine::apply(Intent::invalid("abc"));
    EXPECT_EQ(Caffeine::until(), Caffeine::distantFuture);
    Caffeine::apply(Intent::off());
    EXPECT_FALSE(Caffeine::isAwake());
}

// The timer does not wait for the whole span. Each firing compares the clock with the end and
// either starts another interval of at most 60,000 ms or ends the hold, so a clock that moves on
// by itself is noticed within a minute.
TEST_F(CaffeineTest, theEndTimerChecksTheWallClockInChunks) {
    Caffeine::apply(Intent::minutes(30));
    EXPECT_EQ(Caffeine::endTimerIntervalForTesting(), 60'000);
    // 1790 of the 1800 seconds are gone. The firing must not end the hold; it arms the timer for
    // the last 10 seconds instead of a full minute.
    clock->advance(29 * 60 + 50);
    Caffeine::fireEndTimerForTesting();
    EXPECT_TRUE(Caffeine::isAwake());
    EXPECT_EQ(Caffeine::endTimerIntervalForTesting(), 10'000);
    clock->advance(10);
    Caffeine::fireEndTimerForTesting();
    EXPECT_FALSE(Caffeine::isAwake());
    EXPECT_TRUE(inhibitor->held.isEmpty());
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("caffeine")));

    // Sixty days do not fit into one timer interval.
    Caffeine::apply(Intent::minutes(60 * 24 * 60));
    // Sixty days are 5,184,000,000 ms, more than a signed 32-bit int holds (2,147,483,647). The
    // interval is still one minute, and the true end is kept in until.
    EXPECT_EQ(Caffeine::endTimerIntervalForTesting(), 60'000);
    EXPECT_EQ(Caffeine::until(), clock->now() + 60.0 * 24 * 3600);
}

TEST_F(CaffeineTest, theEndTimerFiresOnItsOwn) {
    // The clock has to be swapped before the hold, since the interval comes from the distance
    // between the end and Caffeine's current clock. With the fixture's clock, which moves only
    // when advanced, the end would not arrive.
    Caffeine::setClock(Clock::system());
    Caffeine::hold(Clock::system()->now() + 0.05, Kind::display);
    EXPECT_TRUE(Caffeine::isAwake());
    EXPECT_TRUE(TestSupport::waitUntil([] { return !Caffeine::isAwake(); }));
    EXPECT_TRUE(inhibitor->held.isEmpty());
}

// Turning this count into seconds would multiply it by 60, far past 64 bits. The end is capped at
// distantFuture, which is the same value as an endless hold and so needs no timer, while the title
// still shows the count as typed.
TEST_F(CaffeineTest, aHugeMinuteCountSaturatesAtTheFarFuture) {
    Caffeine::apply(Intent::minutes(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(Caffeine::until(), Caffeine::distantFuture);
    EXPECT_FALSE(Caffeine::hasEndTimer());
    EXPECT_EQ(Caffeine::row(Intent::minutes(std::numeric_limits<std::int64_t>::max())).title,
              QStringLiteral("Wach für 9223372036854775807 Minuten"));
}

TEST_F(CaffeineTest, aRefusedHoldIsReportedUntilTheNextHoldSucceeds) {
    int changes = 0;
    Caffeine::setOnChange([&] { ++changes; });
    // Any code other than zero makes the fake inhibitor turn requests down, and the code appears
    // in the error text.
    inhibitor->refusal = 1;
    Caffeine::apply(Intent::endless());
    EXPECT_FALSE(Caffeine::isAwake());
    EXPECT_EQ(Caffeine::assertion(), 0u);
    EXPECT_EQ(Caffeine::lastError(), QStringLiteral("Das System hat das Wachhalten abgelehnt (Code 1)."));
    // A refusal counts as a change too, so whoever listens can show the error.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("caffeine")));
    // While an error stands, it replaces the usual row for intents of quite different sorts, even
    // for off and for text that was not understood.
    for (const Intent& intent : {Intent::toggle(), Intent::minutes(5), Intent::off(), Intent::invalid("x")}) {
        EXPECT_EQ(Caffeine::row(intent),
                  (Caffeine::Row{"Wach halten geht gerade nicht",
                                 "Das System hat das Wachhalten abgelehnt (Code 1)."}));
    }
    // Only the next hold clears it: stopping, switching off or a text that asks for nothing keep it, and
    // the row goes on saying why it cannot hold.
    Caffeine::stop();
    for (const Intent& intent : {Intent::off(), Intent::invalid("x")})
        Caffeine::apply(intent);
    EXPECT_EQ(Caffeine::lastError(), QStringLiteral("Das System hat das Wachhalten abgelehnt (Code 1)."));
    EXPECT_EQ(Caffeine::row(Intent::minutes(30)).title, QStringLiteral("Wach halten geht gerade nicht"));

    // The error text follows the latest refusal, so the code from the first one is replaced.
    inhibitor->refusal = PowerInhibitor::unsupported;
    Caffeine::apply(Intent::minutes(5));
    EXPECT_EQ(Caffeine::lastError(),
              QStringLiteral("Das System hat das Wachhalten abgelehnt (Code -536870201)."));
    // Where the inhibitor names the services it asked, the refusal says so instead of a code.
    inhibitor->unanswered = QStringList{QStringLiteral("org.freedesktop.portal.Desktop"),
                                        QStringLiteral("org.freedesktop.login1")};
    Caffeine::apply(Intent::minutes(5));
    EXPECT_EQ(Caffeine::lastError(),
              QStringLiteral("Das System hat das Wachhalten abgelehnt (keiner der gefragten Dienste antwortet: "
                             "org.freedesktop.portal.Desktop, org.freedesktop.login1)."));
    inhibitor->unanswered.clear();

    // A granted hold clears the error, after which row words intents as usual again.
    inhibitor->refusal = 0;
    Caffeine::apply(Intent::minutes(5));
    EXPECT_TRUE(Caffeine::isAwake());
    EXPECT_FALSE(Caffeine::lastError());
    EXPECT_EQ(Caffeine::row(Intent::off()).title, QStringLiteral("Schlaf wieder erlauben"));

    // Refused while switching kinds: the old hold is gone, its timer and stored state stay until it fires.
    inhibitor->refusal = 5;
    // The hold of five minutes is of the display kind, so the switch to system gives up its
    // assertion before the new request is turned down. Nothing is held afterwards.
    Caffeine::apply(Intent::endlessSystem());
    EXPECT_FALSE(Caffeine::isAwake());
    EXPECT_TRUE(inhibitor->held.isEmpty());
    EXPECT_TRUE(Caffeine::hasEndTimer());
    EXPECT_EQ(stored()->value(QStringLiteral("kind")), QStringLiteral("display"));
    clock->advance(5 * 60);
    Caffeine::fireEndTimerForTesting();
    EXPECT_TRUE(Caffeine::hasEndTimer()); // nothing to end: until is already none
}

// An entry counts as usable when it is a dictionary whose until is text, either "endless" or a
// plain finite number later than now. The key's fate tells two failures apart: until text that is
// unusable or already over removes the key, while an entry of the wrong shape is left where it is.
TEST_F(CaffeineTest, restoreReArmsOnlyAUsableStoredHold) {
    const double now = clock->now();
    struct Row {
        const char* behaviour;
        QVariant stored;
        std::optional<double> until;
        Kind kind;
        bool keyRemains;
    };
    // Wraps even an empty dictionary in a valid QVariant. That row is therefore written to the
    // settings, whereas a default QVariant means that nothing is stored.
    const auto map = [](std::initializer_list<std::pair<const char*, QVariant>> entries) {
        QVariantMap m;
        for (const auto& [key, value] : entries)
            m.insert(QString::fromLatin1(key), value);
        return QVariant(m);
    };
    // The malformed numbers stand for times still ahead, 1900000000 lying in 2030, so they fail
    // because of their form and not because they are over. An end equal to now already counts as
    // over. Kinds compare case-sensitively, so "System" falls back to display.
    const Row rows[] = {
        {"nothing stored", QVariant(), std::nullopt, Kind::display, false},
        {"without end, screen may sleep", map({{"kind", "system"}, {"until", "endless"}}),
         Caffeine::distantFuture, Kind::system, true},
        {"no kind means the screen stays on", map({{"until", "endless"}}), Caffeine::distantFuture,
         Kind::display, true},
        {"an unknown kind means the screen stays on", map({{"kind", "System"}, {"until", "endless"}}),
         Caffeine::distantFuture, Kind::display, true},
        {"an end in the future", map({{"kind", "display"}, {"until", QString::number(now + 600.5, 'f', 1)}}),
         now + 600.5, Kind::display, true},
        {"an end in exponent form", map({{"until", "1.7e10"}}), 1.7e10, Kind::display, true},
        {"an end past the far future is cut to it", map({{"until", "1e300"}}), Caffeine::distantFuture,
         Kind::display, true},
        {"an end in the past", map({{"kind", "display"}, {"until", QString::number(now - 1, 'f', 1)}}),
         std::nullopt, Kind::display, false},
        {"an end now", map({{"until", QString::number(now, 'f', 1)}}), std::nullopt, Kind::display, false},
        {"infinity", map({{"until", "inf"}}), std::nullopt, Kind::display, false},
        {"not a number", map({{"until", "nan"}}), std::nullopt, Kind::display, false},
        {"beyond a double", map({{"until", "1e999"}}), std::nullopt, Kind::display, false},
        {"blanks around the number", map({{"until", " 1900000000.0"}}), std::nullopt, Kind::display, false},
        {"hexadecimal", map({{"until", "0x1p40"}}), std::nullopt, Kind::display, false},
        {"a decimal comma", map({{"until", "1900000000,5"}}), std::nullopt, Kind::display, false},
        {"a word", map({{"until", "bald"}}), std::nullopt, Kind::display, false},
        {"no end entry leaves the entry alone", map({{"kind", "system"}}), std::nullopt, Kind::display, true},
        {"a value that is no text", map({{"kind", "display"}, {"until", 1900000000.0}}), std::nullopt,
         Kind::display, true},
        {"an empty dictionary", map({}), std::nullopt, Kind::display, true},
        {"plain text instead of a dictionary", QVariant(QStringLiteral("endless")), std::nullopt,
         Kind::display, true},
    };
    for (const auto& r : rows) {
        // Ends the hold of the previous row and removes its stored entry, so a row with nothing to
        // store starts from a missing key.
        Caffeine::stop();
        if (r.stored.isValid()) UserDefaults::setValue(QStringLiteral("caffeine"), r.stored);
        Caffeine::restore();
        EXPECT_EQ(Caffeine::until(), r.until) << r.behaviour;
        EXPECT_EQ(Caffeine::isAwake(), Caffeine::assertion() != 0) << r.behaviour;
        // Without a restored hold the kind says nothing, so it is compared only when an end is
        // expected.
        if (r.until) {
            EXPECT_EQ(Caffeine::kind(), r.kind) << r.behaviour;
        }
        EXPECT_EQ(UserDefaults::contains(QStringLiteral("caffeine")), r.keyRemains) << r.behaviour;
    }
}

} // namespace
