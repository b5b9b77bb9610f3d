/*
 * Runs the window system and the pasteboard against a live X server, with xprop playing the window
 * manager and xclip playing another application. Both programs must be installed, because the
 * tests assert that they start. Changes made by another process arrive asynchronously, so the
 * clipboard test waits for the change counter to rise before it reads anything.
 */
#include "Platform/X11/SystemPasteboard.h"
#include "Platform/Desktop/DesktopWindowSystem.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// True only when the program started, ended within QProcess's default wait and returned 0.
bool run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) return false;
    process.write(input);
    // Closing the channel sends end of file once the input is written. A program that reads its
    // input to the end would otherwise keep waiting.
    process.closeWriteChannel();
    return process.waitForFinished() && process.exitCode() == 0;
}

TEST(X11WindowSystem, namesTheApplicationOfTheActiveWindow) {
    DesktopWindowSystem system;
    ASSERT_TRUE(system.connected());
    // Xvfb has no window manager, so nothing is active yet.
    EXPECT_FALSE(system.frontmostApplication());

    QWidget window;
    window.show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window.isVisible(); }));
    TestSupport::writeFile(qEnvironmentVariable("XDG_DATA_HOME") +
                               QStringLiteral("/applications/tastlin-x11-probe.desktop"),
                           "[Desktop Entry]\nType=Application\nName=Probe\nExec=/bin/true\n");
    // WM_CLASS is set to the base name of the entry written above, which ties the window to that
    // entry.
    ASSERT_TRUE(run(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("-f"),
                     QStringLiteral("WM_CLASS"), QStringLiteral("8s"), QStringLiteral("-set"),
                     QStringLiteral("WM_CLASS"), QStringLiteral("tastlin-x11-probe")}));
    // What a window manager does when the window takes the focus.
    ASSERT_TRUE(run(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("_NET_ACTIVE_WINDOW"),
                     QStringLiteral("32x"), QStringLiteral("-set"), QStringLiteral("_NET_ACTIVE_WINDOW"),
                     QStringLiteral("0x") + QString::number(window.winId(), 16)}));
    // The answer is the entry's file name with its suffix, not the window class and not the Name
    // "Probe".
    EXPECT_EQ(system.frontmostApplication(), QStringLiteral("tastlin-x11-probe.desktop"));
}

TEST(SystemPasteboard, seesAnotherProgramCopyOnTheRealClipboard) {
    SystemPasteboard pasteboard;
    const qint64 start = pasteboard.changeCount();
    // Under X11 the owner of the selection serves its content on request, so this process has to
    // stay alive while the pasteboard reads from it.
    QProcess copier;
    copier.start(QStringLiteral("xclip"),
                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                  QStringLiteral("x-kde-passwordManagerHint"), QStringLiteral("-quiet")});
    ASSERT_TRUE(copier.waitForStarted());
    copier.write("secret");
    copier.closeWriteChannel();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pasteboard.changeCount() > start; }));
    EXPECT_TRUE(pasteboard.types().contains(QStringLiteral("x-kde-passwordManagerHint")));
    EXPECT_TRUE(pasteboard.plainText().isEmpty()) << "only the marker is on offer, no text";

    // A new baseline is needed here: the count is already above start, so waiting on start again
    // would return at once and could read the marker instead of the text.
    const qint64 afterMarker = pasteboard.changeCount();
    QProcess textCopier;
    // -quiet keeps xclip in the foreground, so it ends with the test instead of lingering.
    textCopier.start(QStringLiteral("xclip"),
                     {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")});
    ASSERT_TRUE(textCopier.waitForStarted());
    textCopier.write("Grüße aus xclip");
    textCopier.closeWriteChannel();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pasteboard.changeCount() > afterMarker; }));
    EXPECT_EQ(pasteboard.plainText(), QStringLiteral("Grüße aus xclip"));
    // Both programs are stopped and waited for before their QProcess objects go away, as
    // destroying one with a running child kills the child with a warning.
    for (QProcess* p : {&copier, &textCopier}) {
        p->terminate();
        p->waitForFinished();
    }
}

} // namespace
