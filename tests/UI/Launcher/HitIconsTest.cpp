#include "UI/Launcher/HitIcons.h"

#include "Core/Search/Provider.h"
#include "Platform/Storage/AppPaths.h"
#include "UI/Launcher/ResultCell.h"
#include "support/TestApplications.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// An icon path comes from a desktop entry, that is from outside: a FIFO behind it would block the window
// for good when the picture is read, /dev/zero would never end.
TEST(HitIcons, iconFilesThatAreNoRegularFilesAreNeverRead) {
    const QString fifo = AppPaths::home() + "/icon-fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoIcon = AppPaths::home() + "/fifo.png";
    const QString zeroIcon = AppPaths::home() + "/zero.png";
    ASSERT_TRUE(QFile::link(fifo, fifoIcon));
    ASSERT_TRUE(QFile::link("/dev/zero", zeroIcon));
    TestApplications::write(TestApplications::userFolder() + "/fifo.desktop",
                            "Name=Fifo\nExec=fifo\nIcon=" + QFile::encodeName(fifoIcon) + "\n");

    HitIcons icons;
    for (const QString& path : {fifoIcon, zeroIcon}) {
        SearchHit process;
        process.id = path;
        process.providerID = ProviderID::processes;
        process.icon = HitIcon::path(path);
        EXPECT_EQ(icons.icon(process).cacheKey(),
                  icons.symbol(ResultCell::symbol(ProviderID::processes)).cacheKey())
            << path.toStdString();
    }
    SearchHit application;
    application.id = TestApplications::userFolder() + "/fifo.desktop";
    application.providerID = ProviderID::apps;
    icons.icon(application); // returns, with the generic icon
}

} // namespace
