/*
 * Checks that the pasteboard object follows the application's clipboard: its change counter rises
 * for its own writes and for data put on QClipboard directly, and text and format names can be
 * read back. Each test takes a count shortly before the step it judges and compares against that,
 * because only the rise matters and not the number itself.
 */
#include "Platform/X11/SystemPasteboard.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

TEST(SystemPasteboard, countsEveryChangeAndReadsTextAndFormats) {
    SystemPasteboard pasteboard;
    const qint64 start = pasteboard.changeCount();
    pasteboard.setText(QStringLiteral("Grüße 👋"));
    EXPECT_GT(pasteboard.changeCount(), start);
    EXPECT_EQ(pasteboard.plainText(), QStringLiteral("Grüße 👋"));
    EXPECT_TRUE(pasteboard.types().contains(QStringLiteral("text/plain")));

    // Another program copying a password with its marker.
    const qint64 before = pasteboard.changeCount();
    // setMimeData takes ownership of the object, so the test neither deletes it nor puts it on the
    // stack.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("geheim"));
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    EXPECT_GT(pasteboard.changeCount(), before);
    EXPECT_TRUE(pasteboard.types().contains(QStringLiteral("x-kde-passwordManagerHint")));

    pasteboard.clear();
    EXPECT_TRUE(pasteboard.plainText().isEmpty());
}

TEST(SystemPasteboard, putsAnImageOnlyWhenTheDataIsOne) {
    SystemPasteboard pasteboard;
    pasteboard.setText(QStringLiteral("vorher"));
    const qint64 before = pasteboard.changeCount();
    // Bytes that are no image must be refused before the clipboard is touched, so the count and
    // the old text both stay.
    EXPECT_FALSE(pasteboard.setImage("kein Bild"));
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(pasteboard.plainText(), QStringLiteral("vorher"));

    ASSERT_TRUE(pasteboard.setImage(TestSupport::pngOf(4, 3)));
    EXPECT_GT(pasteboard.changeCount(), before);
    EXPECT_TRUE(pasteboard.plainText().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->image(QClipboard::Clipboard).size(), QSize(4, 3));
}

} // namespace
