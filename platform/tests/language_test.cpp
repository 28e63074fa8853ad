#include <gtest/gtest.h>

#include <thread>

#include "platform/language.h"

using namespace quenlor;

TEST(TextTable, ChoosesByLangIdAndThread) {
    const TextTable table{{101, "About", "关于"}};
    EXPECT_EQ(table.text(101, 2052), "关于");
    EXPECT_EQ(table.text(101, 1033), "About");
    EXPECT_EQ(table.text(101, 1041), "About");  // anything but 2052 is English
    EXPECT_EQ(table.text(999, 2052), "");
    setProcessDefaultUiLanguage(2052);
    setThreadUiLanguage(1033);
    EXPECT_EQ(table.text(101), "About");
    std::string fromWorker;
    std::thread([&] { fromWorker = table.text(101); }).join();
    EXPECT_EQ(fromWorker, "关于");  // a new thread starts with the process default
    setThreadUiLanguage(0);
    setProcessDefaultUiLanguage(1033);
}
