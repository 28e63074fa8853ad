#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "programmer/core/log_output.h"

using namespace quenlor;

namespace {

// An edit control in miniature: text with a selection. Its thread is the
// test's; what other threads post waits in `posted` until the test runs it,
// as the UI thread's event loop would.
class FakePane : public LogPane {
public:
    std::string content;
    size_t selStart = 0, selEnd = 0;
    int scrolls = 0;
    std::thread::id paneThread = std::this_thread::get_id();
    std::vector<std::function<void()>> posted;
    bool onPaneThread() const override { return std::this_thread::get_id() == paneThread; }
    void post(std::function<void()> step) override { posted.push_back(std::move(step)); }
    void runPosted() {
        for (auto& step : std::exchange(posted, {})) step();
    }
    size_t length() const override { return content.size(); }  // ASCII in these tests
    std::string text() const override { return content; }
    void setText(std::string_view t) override {
        content = t;
        selStart = selEnd = 0;
    }
    void moveSelectionToEnd() override { selStart = selEnd = content.size(); }
    void replaceSelection(std::string_view t) override {
        content.replace(selStart, selEnd - selStart, t);
        selStart = selEnd = selStart + t.size();
    }
    void scrollToLastLine() override { ++scrolls; }
};

class LogOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // 2026-12-14 08:05:09 UTC
        clock.set(std::chrono::system_clock::from_time_t(1797235509));
        setProcessClockForTesting(&clock);
        log.SetSink(&sink);
    }
    void TearDown() override { setProcessClockForTesting(nullptr); }
    ManualClock clock;
    FakePane pane;
    LogSink sink{pane};
    CLogOutput log;
};

}  // namespace

TEST_F(LogOutputTest, StampsStartOnTheirOwnLine) {
    log.Print(1, "Open %s", "LINK");
    EXPECT_EQ(pane.content, "08:05:09 Open LINK");
    log.Print(0, " ok");
    EXPECT_EQ(pane.content, "08:05:09 Open LINK ok");
    log.Print(1, "Next\r\n");
    log.Print(1, "Last");
    EXPECT_EQ(pane.content, "08:05:09 Open LINK ok\r\n08:05:09 Next\r\n08:05:09 Last");
    EXPECT_EQ(pane.scrolls, 4);
}

TEST_F(LogOutputTest, ClearIsExactAndStampless) {
    log.Print(1, "something");
    log.Print(1, "CLEAR");
    EXPECT_EQ(pane.content, "");
    log.Print(1, "clear");
    EXPECT_EQ(pane.content, "08:05:09 clear");
    log.PrintText(0, "CLEAR");
    EXPECT_EQ(pane.content, "");
}

TEST_F(LogOutputTest, PaneIsEmptiedAtTheLimitOnly) {
    pane.setText(std::string(4095, 'x'));
    log.Print(0, "a");
    EXPECT_EQ(pane.content.size(), 4096u);
    log.Print(0, "b");
    EXPECT_EQ(pane.content, "b");
}

TEST_F(LogOutputTest, OutsideTextIsNeverAFormatAndLongEntriesAreCut) {
    log.PrintText(1, "100% %s %n");
    EXPECT_EQ(pane.content, "08:05:09 100% %s %n");
    pane.setText("");
    log.PrintText(0, std::string(2000, 'y'));
    EXPECT_EQ(pane.content.size(), CLogOutput::kMaxEntry);
    // A cut never splits a character.
    const std::string cut = CLogOutput::LimitEntry(std::string(1022, 'a') + "芯片");
    EXPECT_EQ(cut, std::string(1022, 'a') + "芯");
}

TEST_F(LogOutputTest, TimedLinesGoToTheEndNotOverTheSelection) {
    pane.setText("first\r\nsecond\r\n");
    pane.selStart = 0;
    pane.selEnd = 5;  // the user selected "first"
    log.PrintTimedLine("third");
    EXPECT_EQ(pane.content.substr(0, 15), "first\r\nsecond\r\n");
    EXPECT_TRUE(pane.content.ends_with("\xEF\xBC\x9Athird\r\n"));
    log.ClearAndPrintLine("only");
    EXPECT_TRUE(pane.content.ends_with("\xEF\xBC\x9A" "only\r\n"));
    EXPECT_EQ(pane.content.find("first"), std::string::npos);
}

// A failure line after "Download finished" (no line end) starts a line of
// its own; after a line end or in an empty pane nothing is added.
TEST_F(LogOutputTest, TimedLinesStartOnTheirOwnLine) {
    log.Print(1, "Download finished");
    log.PrintTimedLine("line 4: checksum mismatch");
    const std::string stamp = pane.content.substr(pane.content.find("\r\n") + 2);
    EXPECT_TRUE(pane.content.starts_with("08:05:09 Download finished\r\n")) << pane.content;
    EXPECT_TRUE(stamp.ends_with("\xEF\xBC\x9Aline 4: checksum mismatch\r\n")) << pane.content;
    EXPECT_EQ(pane.content.find("\r\n\r\n"), std::string::npos);
    log.PrintTimedLine("again");
    EXPECT_EQ(pane.content.find("\r\n\r\n"), std::string::npos) << "no empty line after a line end";
    log.Print(1, "CLEAR");
    EXPECT_EQ(pane.content, "");
    log.PrintTimedLine("first");
    EXPECT_FALSE(pane.content.starts_with("\r\n")) << "no break into an empty pane";
    log.Print(0, "tail");
    log.ClearAndPrintLine("alone");
    EXPECT_FALSE(pane.content.starts_with("\r\n"));
    EXPECT_EQ(pane.content.find("tail"), std::string::npos);
}

// Before a window gives the writer its sink, entries go nowhere: none is
// kept to turn up later in the pane.
TEST(LogOutputNoSink, WhatComesBeforeTheSinkIsDropped) {
    CLogOutput log;
    log.Print(1, "x");
    log.PrintTimedLine("y");
    log.ClearAndPrintLine("z");
    log.ReplaceText("w");
    FakePane pane;
    LogSink sink{pane};
    log.SetSink(&sink);
    log.Print(0, "first");
    EXPECT_EQ(pane.content, "first");
}

// Entries from a worker wait for the pane's thread without holding the worker
// up, and arrive in the order they were written; what comes after them (a
// run's verdict) runs only once they are in. An entry written on the pane's
// thread meanwhile comes after the worker's earlier ones.
TEST_F(LogOutputTest, AWorkersEntriesArriveInOrderBeforeWhatFollowsThem) {
    std::string light;
    std::thread worker([&] {
        log.Print(1, "one");
        log.PrintText(0, " two");
        log.PrintTimedLine("three");
        sink.AfterLines([&] { light = "PASS after: " + pane.content; });
    });
    worker.join();
    EXPECT_EQ(pane.content, "") << "nothing reached the pane off its thread";
    EXPECT_EQ(pane.posted.size(), 1u) << "one drain for the lot";
    log.Print(1, "four");
    EXPECT_TRUE(pane.content.starts_with("08:05:09 one two\r\n")) << pane.content;
    EXPECT_NE(pane.content.find("\xEF\xBC\x9Athree\r\n08:05:09 four"), std::string::npos) << pane.content;
    EXPECT_EQ(light.find("four"), std::string::npos) << "the verdict came before a later line: " << light;
    EXPECT_NE(light.find("three"), std::string::npos) << light;
    pane.runPosted();
    EXPECT_TRUE(pane.content.ends_with("four"));
}

// While a run lasts its thread writes into the run's events; another thread
// still writes into the sink, and the run's end puts its thread back.
TEST_F(LogOutputTest, ARunsThreadWritesThroughTheRunsRoute) {
    std::vector<std::string> routed;
    {
        const ScopedLogRoute route([&](const LogEntry& e) { routed.push_back(e.stamp + e.text); });
        log.Print(1, "in the run");
        log.PrintText(0, "CLEAR");
        std::thread([&] { log.Print(0, "elsewhere"); }).join();
    }
    pane.runPosted();
    log.Print(0, "!");
    EXPECT_EQ(routed, (std::vector<std::string>{"08:05:09 in the run", ""}));
    EXPECT_EQ(pane.content, "elsewhere!");
}
