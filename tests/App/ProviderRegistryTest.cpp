/*
 * Builds the full provider list twice: the first pins ids and titles in their order, the second
 * shows that each call creates objects of its own.
 */
#include "App/ProviderRegistry.h"

#include <gtest/gtest.h>

namespace {

TEST(ProviderRegistryTest, BuildsNewSourcesInTheFixedOrder) {
    const auto first = ProviderRegistry::makeAll();
    QStringList ids, titles;
    for (const auto& provider : first) {
        ids << provider->id();
        titles << provider->title();
    }
    EXPECT_EQ(ids, QStringList({"calc", "caffeine", "clipboard", "apps", "processes", "snippets", "recent", "files"}));
    EXPECT_EQ(titles, QStringList({"Rechner", "Wach halten", "Zwischenablage", "Programme", "Prozesse",
                                   "Textbausteine", "Zuletzt geöffnet", "Dateien"}));

    // Both lists stay alive during the comparison, so equal addresses could only mean a shared
    // provider.
    const auto second = ProviderRegistry::makeAll();
    ASSERT_EQ(second.size(), first.size());
    for (qsizetype i = 0; i < first.size(); ++i)
        EXPECT_NE(first.at(i).get(), second.at(i).get()) << first.at(i)->id().toStdString();
}

} // namespace
