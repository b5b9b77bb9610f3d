#pragma once

#include "Core/Clipboard/ClipboardHistory.h"
#include "Platform/Clock.h"
#include "doubles/Platform/Storage/FakeKeychain.h"
#include "doubles/Platform/X11/FakePasteboard.h"
#include "doubles/Platform/X11/FakeWindowSystem.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// A clipboard history on fakes: a keyring in memory, a manual clock, a pasteboard that other programs
// "copy" to, and the frontmost application of the moment. The sealed store is fresh for every test.
class ClipboardFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A history on the fakes, not yet started.
    ClipboardHistory& makeHistory();
    ClipboardHistory& startHistory();
    // Another program copies, from `app` when given; a second later the history looks.
    void copy(const QString& text, const QStringList& types = {}, std::optional<QString> app = std::nullopt);
    // As in a process whose keyring was locked from the start.
    void makeStoreUnavailable();

    std::shared_ptr<FakeKeychain> keychain;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<FakePasteboard> pasteboard;
    std::shared_ptr<FakeWindowSystem> windows;
    std::unique_ptr<ClipboardHistory> history;
};
