/*
 * Opens the guide as a real window, reads the text of its labels, and sends clicks and keys to it.
 * Key tests first call showActive, because QApplication::focusWidget() is null until one of the
 * program's windows is active. Requests for the settings are counted through the shared
 * NotificationHub, not by opening anything.
 */
#include "Core/NotificationHub.h"
#include "UI/SyntaxHelpWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Collects the texts in the order findChildren walks the object tree, which lets the test compare
// positions and look at the label after an example.
QStringList labelTexts(const QWidget& window) {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Returns void because ASSERT_TRUE leaves the function it stands in with a plain return.
void showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST(SyntaxHelpWindow, showsTheGuide) {
    SyntaxHelpWindow guide;
    EXPECT_EQ(guide.windowTitle(), QStringLiteral("Anleitung"));
    EXPECT_EQ(guide.size(), QSize(620, 560));
    const QStringList texts = labelTexts(guide);
    // The modes in menu order, each example beside its meaning.
    const qsizetype files = texts.indexOf(QStringLiteral("f "));
    const qsizetype calculator = texts.indexOf(QStringLiteral("=2+2"));
    ASSERT_GE(files, 0);
    // Covers a missing calculator row too: indexOf then gives -1, which is never above files.
    ASSERT_GT(calculator, files);
    // value() gives an empty string past the end, so a missing neighbour fails here instead of
    // reading out of range.
    EXPECT_EQ(texts.value(calculator + 1), QStringLiteral("Rechner"));
    EXPECT_TRUE(texts.contains(QStringLiteral("{{eingabe:Frage}}"))) << "the documented placeholders";
    EXPECT_TRUE(texts.contains(QStringLiteral("Strg+1 … Strg+9")));
    // U+2212 is the minus sign; a label with an ordinary hyphen would not match.
    EXPECT_TRUE(texts.contains(QStringLiteral("w \u2212")));
    // The sentence may open a label or a later paragraph of one, after a blank line.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("Strg+L zeigt")) || t.contains(QStringLiteral("\n\nStrg+L zeigt"));
    }));
}

TEST(SyntaxHelpWindow, buttonOpensTheSettingsAndEscapeCloses) {
    SyntaxHelpWindow guide;
    int requests = 0;
    QObject context;
    NotificationHub::shared().observe(
        NotificationName::TastlinOpenSettings, [&](const std::any&) { ++requests; }, &context);
    showActive(guide);
    auto* button = guide.findChild<QPushButton*>(QStringLiteral("openSettings"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Einstellungen öffnen"));
    button->click();
    EXPECT_EQ(requests, 1);
    // The click both asks for the settings and closes the guide; the same object is then shown
    // again for Escape.
    EXPECT_FALSE(guide.isVisible());

    showActive(guide);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &guide, Qt::Key_Escape);
    EXPECT_FALSE(guide.isVisible());
    // Still 1: closing with Escape asks for nothing.
    EXPECT_EQ(requests, 1);
}

// The page itself is no Tab stop, yet the keys scroll it wherever the focus is.
TEST(SyntaxHelpWindow, tabReachesTheButtonAndTheKeysScrollThePage) {
    SyntaxHelpWindow guide;
    showActive(guide);
    auto* scroll = guide.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &guide, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), guide.findChild<QPushButton*>(QStringLiteral("openSettings")));
    QScrollBar* bar = scroll->verticalScrollBar();
    // With a maximum of 0, the End and Home checks would pass without any scrolling.
    ASSERT_GT(bar->maximum(), 0) << "the guide is longer than its window";
    bar->setValue(0);
    // The key goes to the focused button, not to the scroll area, and must still move the page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(bar->value(), 48);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
