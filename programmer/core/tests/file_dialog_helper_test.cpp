/*
 * Tests CFileDialogHelper through ScriptedRunner, a FileDialogRunner that records each request and
 * answers from a queue. BuildFilters and FilterText turn a suffix list into filter text.
 * ShowFileDialog builds the request and runs it through the installed runner. When saving, it adds
 * the chosen filter's suffix to a typed name that lacks it.
 */
#include <gtest/gtest.h>

#include <deque>

#include "programmer/core/file_dialog_helper.h"

using namespace quenlor;

namespace {

class ScriptedRunner final : public FileDialogRunner {
public:
    std::deque<std::optional<FileDialogChoice>> answers;
    std::vector<FileDialogRequest> requests;

    std::optional<FileDialogChoice> Run(const FileDialogRequest& request) override {
        requests.push_back(request);
        // An empty queue answers like a cancelled dialog, with no choice.
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

}  // namespace

// Open lists start with a combined Burn file entry, while save lists have none. Duplicate
// suffixes, ones differing only in case and empty ones are dropped, and the first spelling is
// kept. A list with no usable suffix gives empty text.
TEST(FileDialogHelper, FiltersPerSuffixList) {
    struct Case {
        bool open;
        std::vector<std::string> suffixes;
        const char* text;
    } cases[] = {
        {true, {"hex", "bin"}, "Burn file (*.hex *.bin);;hex (*.hex);;bin (*.bin)"},
        {true, {"hex", "hex"}, "Burn file (*.hex);;hex (*.hex)"},
        {true, {"hex", "HEX", "", "vx"}, "Burn file (*.hex *.vx);;hex (*.hex);;vx (*.vx)"},
        {false, {"qpf", "hex", "bin", "vx"}, "qpf (*.qpf);;hex (*.hex);;bin (*.bin);;vx (*.vx)"},
        {false, {}, ""},
        {true, {""}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFileDialogHelper::FilterText(CFileDialogHelper::BuildFilters(c.open, c.suffixes)), c.text);
    }
}

// The suffix is matched case-insensitively and only at the end of the name, so a.bin with filter 1
// gets .hex and a.HEX keeps its name. A filter index outside the list falls back to the first
// filter, qpf.
TEST(FileDialogHelper, SaveAppendsTheChosenFiltersSuffix) {
    struct Case {
        const char* typed;
        int filterIndex;
        const char* expected;
    } cases[] = {
        {"/w/a.bin", 1, "/w/a.bin.hex"},
        {"/w/a.hex", 1, "/w/a.hex"},
        {"/w/a.HEX", 1, "/w/a.HEX"},
        {"/w/a", 0, "/w/a.qpf"},
        {"/w/a.hex", 0, "/w/a.hex.qpf"},
        {"/w/hex.d/a", 1, "/w/hex.d/a.hex"},
        {"/w/a", -1, "/w/a.qpf"},  // filter not known: the first one
        {"/w/a", 7, "/w/a.qpf"},
    };
    ScriptedRunner runner;
    CFileDialogHelper helper;
    helper.SetRunner(&runner);
    helper.SetDefaultFileName("CHIP01");
    for (const Case& c : cases) {
        runner.answers.push_back(FileDialogChoice{c.typed, c.filterIndex});
        EXPECT_EQ(helper.ShowFileDialog(false, {"qpf", "hex"}), c.expected) << c.typed;
        EXPECT_FALSE(runner.requests.back().open);
        EXPECT_EQ(runner.requests.back().initialName, "CHIP01");
    }
}

TEST(FileDialogHelper, OpenCancelAndEmptyLists) {
    ScriptedRunner runner;
    CFileDialogHelper helper;
    EXPECT_EQ(helper.ShowFileDialog(true, {"hex"}), "");  // no runner installed

    helper.SetRunner(&runner);
    runner.answers.push_back(FileDialogChoice{"/w/a.bin", 2});
    EXPECT_EQ(helper.ShowFileDialog(true, {"hex", "bin"}), "/w/a.bin");  // opening keeps the name
    ASSERT_EQ(runner.requests.size(), 1u);
    EXPECT_TRUE(runner.requests[0].open);
    // Three filters: the combined Burn file entry plus one for each suffix.
    EXPECT_EQ(runner.requests[0].filters.size(), 3u);

    EXPECT_EQ(helper.ShowFileDialog(true, {"hex"}), "");   // cancelled
    EXPECT_EQ(helper.ShowFileDialog(false, {"hex"}), "");  // cancelled
    EXPECT_EQ(runner.requests.size(), 3u);
    // The request count stays at 3, so an empty suffix list returns before any request is built.
    EXPECT_EQ(helper.ShowFileDialog(false, {}), "");  // nothing offered: no dialog
    EXPECT_EQ(runner.requests.size(), 3u);

    // GetInstance hands back the same helper on every call.
    EXPECT_EQ(&CFileDialogHelper::GetInstance(), &CFileDialogHelper::GetInstance());
}
