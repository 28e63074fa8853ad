/*
 * Table-driven tests of BookmarkList. Each test runs its steps on one fresh list and after every
 * step checks the lines of all bookmarks, in list order, and the line of the current one. The
 * steps cover adding and removing by toggling, wrapping Next and Previous, RemoveFirst, and
 * RemoveFile with exact-case paths.
 */
#include "ide/model/bookmark_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenlor::ide {
namespace {

// The list after each step and the line of the current bookmark (nullopt: none).
struct Step {
    // This is the label SCOPED_TRACE shows when a step fails.
    const char* what;
    std::function<void(BookmarkList&)> act;
    std::vector<int> lines;
    std::optional<int> current;
};

// Only lines are compared, so bookmarks on the same line in two files are told apart by their
// position alone.
std::vector<int> linesOf(const BookmarkList& list) {
    std::vector<int> lines;
    for (const Bookmark& b : list.items()) lines.push_back(b.line);
    return lines;
}

void run(const std::vector<Step>& steps) {
    BookmarkList list;
    for (const Step& step : steps) {
        // EXPECT rather than ASSERT lets the later steps still run and report.
        SCOPED_TRACE(step.what);
        step.act(list);
        EXPECT_EQ(linesOf(list), step.lines);
        const Bookmark* current = list.current();
        // A null current maps to nullopt, so "no current bookmark" is checked like any line.
        EXPECT_EQ(current ? std::optional<int>(current->line) : std::nullopt, step.current);
    }
}

auto toggle(int line, std::string path = "a.c") {
    // The path is captured by value because the lambda runs after toggle has returned.
    return [=](BookmarkList& l) { l.Toggle(line, path); };
}
const auto next = [](BookmarkList& l) { l.Next(); };
const auto previous = [](BookmarkList& l) { l.Previous(); };

TEST(BookmarkListTest, MovesWrapRoundAndEachAddedBookmarkBecomesCurrent) {
    // Each toggle of a new line adds at the end, unsorted, and becomes current. Next and Previous
    // wrap at both ends.
    run({
        {"empty: next moves nowhere", next, {}, std::nullopt},
        {"empty: previous moves nowhere", previous, {}, std::nullopt},
        {"first added", toggle(1), {1}, 1},
        {"one: next stays", next, {1}, 1},
        {"second added", toggle(5), {1, 5}, 5},
        {"third added at the end", toggle(3), {1, 5, 3}, 3},
        {"next after the last is the first", next, {1, 5, 3}, 1},
        {"next", next, {1, 5, 3}, 5},
        {"previous", previous, {1, 5, 3}, 1},
        {"previous before the first is the last", previous, {1, 5, 3}, 3},
        {"same line, other file is another bookmark", toggle(3, "b.c"), {1, 5, 3, 3}, 3},
        {"the same path differs in letter case", toggle(1, "A.c"), {1, 5, 3, 3, 1}, 1},
    });
}

TEST(BookmarkListTest, RemovingTheCurrentOneMovesBackFirst) {
    // Removing a bookmark that is not current keeps the current one. Removing the current one
    // moves back one, or to the last when it was first.
    run({
        {"a", toggle(1), {1}, 1},
        {"b", toggle(2), {1, 2}, 2},
        {"c", toggle(3), {1, 2, 3}, 3},
        {"not current: the position stays", toggle(1), {2, 3}, 3},
        {"current: back to the one before", toggle(3), {2}, 2},
        {"the last: no current one", toggle(2), {}, std::nullopt},
        {"added to an empty list: current", toggle(7), {7}, 7},
        {"d", toggle(8), {7, 8}, 8},
        {"to the first", next, {7, 8}, 7},
        {"the current first: back to the last", toggle(7), {8}, 8},
        {"remove first", [](BookmarkList& l) { l.RemoveFirst(); }, {}, std::nullopt},
        {"remove first of an empty list", [](BookmarkList& l) { l.RemoveFirst(); }, {}, std::nullopt},
    });
}

TEST(BookmarkListTest, RemovingAFileTakesAllItsBookmarksAndSkipsPastThem) {
    // RemoveFile matches paths with their letter case, so "B.c" removes nothing.
    run({
        {"a1", toggle(1, "a.c"), {1}, 1},
        {"b2", toggle(2, "b.c"), {1, 2}, 2},
        {"a3", toggle(3, "a.c"), {1, 2, 3}, 3},
        {"b4", toggle(4, "b.c"), {1, 2, 3, 4}, 4},
        {"to a1", next, {1, 2, 3, 4}, 1},
        // a1 is current: back to b4 (the last); a3 goes without moving it.
        {"a.c closed", [](BookmarkList& l) { l.RemoveFile("a.c"); }, {2, 4}, 4},
        {"next after the removal", next, {2, 4}, 2},
        {"a differently cased path stays", [](BookmarkList& l) { l.RemoveFile("B.c"); }, {2, 4}, 2},
        {"b.c closed", [](BookmarkList& l) { l.RemoveFile("b.c"); }, {}, std::nullopt},
    });
}

}  // namespace
}  // namespace quenlor::ide
