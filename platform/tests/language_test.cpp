#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/language.h"
#include "platform/own_texts.h"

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

namespace {

// The printf conversions and "%s" slots of a text, in order.
std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> found;
    for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at)) {
        size_t end = at + 1;
        while (end < text.size() && std::strchr("-+ #0123456789.lhz", text[end])) ++end;
        if (end < text.size()) ++end;
        found.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return found;
}

}  // namespace

// Every text the project adds shows in either window: both languages, the
// same slots for the same arguments, one entry per id, all in the project's
// own range (which every table falls back on).
TEST(OwnTexts, EveryEntryHasBothLanguagesWithTheSameSlots) {
    std::set<int> ids;
    for (const TextPair& pair : ownTexts().pairs()) {
        SCOPED_TRACE(pair.id);
        EXPECT_TRUE(ids.insert(pair.id).second) << "id given twice";
        EXPECT_GE(pair.id, kOwnTextFirst);
        ASSERT_NE(pair.english, nullptr);
        ASSERT_NE(pair.chinese, nullptr);
        EXPECT_STRNE(pair.english, "");
        EXPECT_STRNE(pair.chinese, "");
        EXPECT_EQ(placeholders(pair.english), placeholders(pair.chinese)) << pair.english << " / " << pair.chinese;
    }
}

TEST(OwnTexts, EveryTableFindsThemAndFillsTheirSlotsAsPlainText) {
    const TextTable design{{101, "About", "关于"}};
    EXPECT_EQ(design.text(IDS_HEX_CHECKSUM_MISMATCH, kLangChinese), "校验和不符");
    EXPECT_EQ(design.text(kOwnTextFirst - 1, kLangChinese), "");
    EXPECT_EQ(ownTexts().text(kOwnTextFirst - 1, kLangChinese), "");
    EXPECT_EQ(ownText(IDS_HEX_AT_LINE, kLangEnglish, {"4", "%s"}), "line 4: %s");
    EXPECT_EQ(ownText(IDS_HEX_AT_LINE, kLangChinese, {"4"}), "第 4 行：%s");
}
