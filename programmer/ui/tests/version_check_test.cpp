/*
 * Table-driven unit tests for the pure version-check helpers. ExtractPublishedVersion cuts a
 * version out of a downloaded page, DecideVersionOutcome compares that version with the program's
 * own, and VersionPromptText builds the dialog text. Each case streams its label into the failure
 * message so a failing row can be found.
 */
#include "programmer/ui/version_check.h"

#include <gtest/gtest.h>

#include "platform/language.h"

namespace quenlor {
namespace {

constexpr const char* kName = "VX-Programmer";

// Describes one extraction case. Name and length default to the usual product name and a
// seven-character cut, so most rows set only the page and the expected result.
struct ExtractCase {
    const char* label;
    std::string page;
    std::optional<std::string> expected;
    const char* name = kName;
    int length = 7;
};

// The extractor looks for this heading, and only a cell after it counts.
std::string heading() { return "<h2>上位机软件下载</h2>"; }

TEST(ExtractPublishedVersion, CutsTheVersionFromTheFirstCellAfterTheHeading) {
    const std::vector<ExtractCase> cases = {
        {"plain cell", heading() + "<table><tr><td class=\"v\">VX-Programmer V1.2.3.4</td></tr>", "1.2.3.4"},
        {"heading missing", "<td>VX-Programmer V1.2.3.4</td>", std::nullopt},
        {"cell before the heading only", "<td>VX-Programmer V1.2.3.4</td>" + heading(), std::nullopt},
        {"cell start missing", heading() + "VX-Programmer V1.2.3.4</td>", std::nullopt},
        {"cell end missing", heading() + "<td>VX-Programmer V1.2.3.4", std::nullopt},
        {"name missing", heading() + "<td>Other-Tool V1.2.3.4</td>", std::nullopt},
        {"name only after the cell", heading() + "<td>V1.2.3.4</td> VX-Programmer V9.9.9.9", std::nullopt},
        {"name without its space", heading() + "<td>VX-ProgrammerV1.2.3.4</td>", std::nullopt},
        {"name and space at the cell's end", heading() + "<td>VX-Programmer </td>", std::nullopt},
        {"nothing after the skipped character", heading() + "<td>VX-Programmer V</td>", std::nullopt},
        {"longer version is cut", heading() + "<td>VX-Programmer V1.2.3.4567</td>", "1.2.3.4"},
        {"shorter version stops at the cell's end", heading() + "<td>VX-Programmer V1.2</td>", "1.2"},
        {"first cell only", heading() + "<td>VX-Programmer V1.0.0.0</td><td>VX-Programmer V2.0.0.0</td>", "1.0.0.0"},
        {"among Chinese text, counted in characters",
         "<p>产品介绍：上位机</p>" + heading() + "<td>说明：VX-Programmer V2.0.1 中文版</td>", "2.0.1 中"},
        {"skipped character may be Chinese", heading() + "<td>VX-Programmer 版1.0.0.0</td>", "1.0.0.0"},
        // A byte that starts no character is one, U+FFFD: it takes no neighbour along.
        {"stray bytes", heading() + "<td>VX-Programmer V1.\xFF\x94\xFF" "2.3</td>", "1.\uFFFD\uFFFD\uFFFD", kName, 5},
        {"Chinese product name", heading() + "<td>烧录器 V3.0.0.1</td>", "3.0.0.1", "烧录器"},
        {"empty product name", heading() + "<td class=\"v\">V1.2.3.4</td>", std::nullopt, ""},
        {"version length 0", heading() + "<td>VX-Programmer V1.2.3.4</td>", std::nullopt, kName, 0},
        {"negative version length", heading() + "<td>VX-Programmer V1.2.3.4</td>", std::nullopt, kName, -3},
    };
    // The label goes into each failure message because the rows share one test name.
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractPublishedVersion(c.page, c.name, c.length), c.expected) << c.label;
    }
}

// Versions are compared as plain text, not numerically. An older published version or a difference
// only in letter case counts as Differs. An empty or absent published version is Failed, even when
// the own version is empty too.
TEST(DecideVersionOutcome, AnyDifferenceCountsAndNothingReadFails) {
    struct Case {
        const char* own;
        std::optional<std::string> published;
        VersionOutcome expected;
    };
    const Case cases[] = {
        {"1.0.0.1", "1.0.0.1", VersionOutcome::Same},
        {"1.0.0.1", "1.0.0.2", VersionOutcome::Differs},
        {"2.0.0.0", "1.9.9.9", VersionOutcome::Differs},  // older counts too
        {"1.0.0.a", "1.0.0.A", VersionOutcome::Differs},  // letter case too
        {"1.0.0.1", std::string(), VersionOutcome::Failed},
        {"", std::string(), VersionOutcome::Failed},
        {"1.0.0.1", std::nullopt, VersionOutcome::Failed},
    };
    // The own version serves as the row label, which is enough to tell most rows apart.
    for (const auto& c : cases) EXPECT_EQ(DecideVersionOutcome(c.own, c.published), c.expected) << c.own;
}

// The expected strings fix the exact padding and line breaks, so any change to the prompt's layout
// must update these literals.
TEST(VersionPromptText, ShowsTheOwnVersionFirstInEitherLanguage) {
    EXPECT_EQ(VersionPromptText(kLangEnglish, "1.0", "2.0"),
              "  Current Version:          1.0\n  Latest    Version:          2.0\n\n"
              "Do you want to download the latest version from the web?");
    // The Chinese text uses its own labels and padding width, not a translation of the English
    // layout.
    EXPECT_EQ(VersionPromptText(kLangChinese, "1.0", "2.0"),
              "  当前版本:            1.0\n  官网版本:            2.0\n\n是否去官网下载最新版本软件？");
    // A version from the page is text, never a format.
    EXPECT_NE(VersionPromptText(kLangEnglish, "1.0", "%s%n%s").find("Latest    Version:          %s%n%s\n"),
              std::string::npos);
}

}  // namespace
}  // namespace quenlor
