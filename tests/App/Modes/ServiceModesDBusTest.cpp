// "--show" and "--dumpstate" against a stand-in for the running program on a private session bus.
#include "App/Modes/DumpStateMode.h"
#include "App/Modes/ShowMode.h"
#include "Platform/Session/Bus.h"
#include "Platform/Console.h"

#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct Printed {
    QStringList lines;
    Printed() {
        Console::setCapture([this](const QString& v) { lines << v; });
    }
    ~Printed() { Console::setCapture({}); }
};

// No socket exists at this path, so the connection is never established and the modes have to
// report that instead of waiting for an answer.
QDBusConnection noBus() {
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                         QStringLiteral("nobus"));
}

// The running program as far as these modes see it: its bus face, on a connection of its own.
class StandIn {
public:
    StandIn() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in"))) {
        // Both handlers hold this, so a StandIn must not be moved once it is built.
        bus_.listen([this](const QString& text) { shown << text; },
                    [this] {
                        if (dump) TestSupport::writeFile(DumpStateMode::stateFile(), *dump);
                        ++dumpRequests;
                    });
    }
    QStringList shown;
    std::optional<QByteArray> dump; // what a request writes; nothing: the panel is closed
    int dumpRequests = 0;

private:
    // Declared last and therefore destroyed first, so the members its handlers use outlive it.
    Bus bus_;
};

TEST(ShowModeDBus, sendsTheTextOrAnEmptyOne) {
    StandIn app;
    // An operand that begins like an option is not taken as text: "--mode" sends the same empty
    // text as no operand at all.
    const struct {
        const char* behaviour;
        std::optional<QString> operand;
        QString text;
    } cases[] = {
        {"a text", QStringLiteral("v rechnung"), QStringLiteral("v rechnung")},
        {"the option as last word", std::nullopt, QString()},
        {"another option after it", QStringLiteral("--mode"), QString()},
    };
    for (const auto& c : cases) {
        Printed out;
        EXPECT_EQ(ShowMode::run(c.operand), 0) << c.behaviour;
        EXPECT_TRUE(out.lines.isEmpty()) << c.behaviour;
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return app.shown.size() == 3; }));
    EXPECT_EQ(app.shown, (QStringList{"v rechnung", "", ""}));

    Printed out;
    EXPECT_EQ(ShowMode::run(QStringLiteral("x"), noBus()), 1)
        << "a request that cannot be sent is no success";
    EXPECT_EQ(out.lines, QStringList{Bus::unavailableText()});
}

class DumpStateModeDBus : public ::testing::Test {
protected:
    void SetUp() override {
        // An old dump of the same size as the new one, written a while ago.
        TestSupport::writeFile(DumpStateMode::stateFile(), "alt\n");
        // "alt\n" and "neu\n" are both four bytes long, so a changed size cannot reveal the new
        // dump. The old time makes the two files differ in age as well as in content.
        TestSupport::setModificationTime(DumpStateMode::stateFile(), 1.7e9);
    }
    // Removed so that no dump is left for whichever test comes next.
    void TearDown() override { QFile::remove(DumpStateMode::stateFile()); }
};

TEST_F(DumpStateModeDBus, printsTheFreshDumpAlsoWhenItHasTheOldSize) {
    StandIn app;
    app.dump = "neu\n";
    Printed out;
    EXPECT_EQ(DumpStateMode::run(), 0);
    EXPECT_EQ(out.lines, QStringList{"neu\n"});
    EXPECT_EQ(app.dumpRequests, 1);
}

TEST_F(DumpStateModeDBus, anOldFileIsNoAnswer) {
    // In each case the old file from SetUp is still there, so a mode that printed whatever it
    // found would show "alt" and fail here.
    const struct {
        const char* behaviour;
        bool running;
        QDBusConnection connection;
        QString printed;
    } cases[] = {
        {"nobody listens", false, QDBusConnection::sessionBus(),
         QStringLiteral("Keine Antwort — laeuft die App, und ist das Panel offen?")},
        {"the program runs with its panel closed", true, QDBusConnection::sessionBus(),
         QStringLiteral("Keine Antwort — laeuft die App, und ist das Panel offen?")},
        {"there is no bus", false, noBus(), Bus::unavailableText()},
    };
    for (const auto& c : cases) {
        std::optional<StandIn> app;
        // Built in place because its handlers hold its address. Its dump stays unset, so a request
        // is counted but writes no file, as with a closed panel.
        if (c.running) app.emplace();
        Printed out;
        EXPECT_EQ(DumpStateMode::run(c.connection, 0.3), 1) << c.behaviour;
        EXPECT_EQ(out.lines, QStringList{c.printed}) << c.behaviour;
        if (app) {
            // Exactly one request: the mode reached the program and did not ask again while it
            // waited.
            EXPECT_EQ(app->dumpRequests, 1) << c.behaviour;
        }
    }
}

} // namespace
