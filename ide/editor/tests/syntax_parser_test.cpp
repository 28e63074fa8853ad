/*
 * Checks the editor's syntax colouring and text helpers through their public functions. Each line
 * case runs parseLine with a starting cookie, expands the returned blocks into one letter per byte
 * with colorString, and compares both the letters and the returned cookie. The multi-line test
 * feeds each returned cookie into the next call, as a caller must. Other tests cover the keyword
 * tables per device variant, the colour index table, choosing C or assembler by path, line
 * commenting and uncommenting, and include-name extraction.
 */
#include "ide/editor/syntax_parser.h"

#include <gtest/gtest.h>

namespace quenlor::ide {
namespace {

// One character per byte: the colour the editor shows there.
std::string colorString(const std::vector<ColorBlock>& blocks, size_t length) {
    // blocksToColors fills one entry per byte of the line from the blocks. Any colour not mapped
    // below shows as '?', so an unexpected index fails the comparison visibly.
    std::vector<uint8_t> colors;
    blocksToColors(blocks, static_cast<int>(length), colors);
    std::string out;
    for (uint8_t c : colors) {
        switch (c) {
        case kColorNormalText: out += '.'; break;
        case kColorCKeyword: out += 'K'; break;
        case kColorComment: out += 'C'; break;
        case kColorNumber: out += 'N'; break;
        case kColorFunctionName: out += 'F'; break;
        case kColorInstruction: out += 'I'; break;
        case kColorDirective: out += 'D'; break;
        case kColorQuoteMark: out += 'Q'; break;
        case kColorHashMark: out += 'H'; break;
        default: out += '?'; break;
        }
    }
    return out;
}

std::string rep(char c, int n) { return std::string(static_cast<size_t>(n), c); }

struct LineCase {
    const char* name;
    bool cSource;
    // Parser state carried in from the previous line; in these cases 1 means an open block comment
    // and 0 means normal text.
    int cookieIn;
    std::string line;
    std::string colors;
    int cookieOut;
};

class ParseLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseLineTest, ColoursAndCookie) {
    const LineCase& c = GetParam();
    std::vector<ColorBlock> blocks;
    const int cookie = parseLine(c.cookieIn, c.line, ParserSettings{c.cSource, 0}, &blocks);
    EXPECT_EQ(colorString(blocks, c.line.size()), c.colors) << c.line;
    EXPECT_EQ(cookie, c.cookieOut);
    // Blocks must come out in non-decreasing position order, whatever the line.
    for (size_t i = 1; i < blocks.size(); ++i) EXPECT_LE(blocks[i - 1].position, blocks[i].position);
    // Without a block array only the cookie comes back, and it is the same.
    EXPECT_EQ(parseLine(c.cookieIn, c.line, ParserSettings{c.cSource, 0}, nullptr), c.cookieOut);
}

// Each colours string has one letter per byte of its line. In C source, case_of_tables shows that
// C keywords match only in lower case, while directives and instructions match in any case. 0b101,
// 12a and 1.5 stay plain text, and a string does not stop // from starting a comment.
const LineCase kLines[] = {
    {"keyword", true, 0, "int x;", "KKK...", 0},
    {"case_of_tables", true, 0, "if IF nop CALL end", "KK.DD.III.IIII.DDD", 0},
    {"numbers", true, 0, "0b11110101 0x1F 0FFh 123 0b101 12a 1.5 each",
     rep('N', 10) + "." + rep('N', 4) + "." + rep('N', 4) + "." + rep('N', 3) + "." + rep('.', 5) + "." +
         rep('.', 3) + "." + rep('.', 3) + "." + rep('N', 4),
     0},
    {"slash_star_slash", true, 0, "/*/", "CCC", 0},
    {"opens_block_comment", true, 0, "a = 1; /* start", "....N.." + rep('C', 8), 1},
    {"inside_block_comment", true, 1, "still comment", rep('C', 13), 1},
    {"closes_block_comment", true, 1, "end */ int x", "CCCCCC.KKK..", 0},
    {"line_comment_in_block_comment_keeps_it_open", true, 1, "x // y */", rep('C', 9), 1},
    {"block_comment_in_one_line", true, 0, "/* a */ b", "CCCCCCC..", 0},
    {"function_names", true, 0, "foo(1); bar (2);", "FFF.N" + rep('.', 8) + "N..", 0},
    {"hash_mark_and_define", true, 0, "#define X 1", "HIIIIII...N", 0},
    {"double_hash_unmarked", true, 0, "a##b", "....", 0},
    {"lone_hash", true, 0, "#", "H", 0},
    {"quote_marks", true, 0, "x = 'a';", "....QQQ.", 0},
    {"slashes_in_string_start_comment", true, 0, "s = \"a//b\";", "......CCCCC", 0},
    {"semicolon_in_c_is_text", true, 0, "x; ok", ".....", 0},
    {"empty_line", true, 0, "", "", 0},
    {"empty_line_in_comment", true, 1, "", "", 1},
    {"asm_instruction_number_comment", false, 0, "    MOVLW 0x10 ; load", "....IIIII.NNNN.CCCCCC", 0},
    {"asm_has_no_block_comments", false, 0, "a /* b", "......", 0},
    {"asm_semicolon_in_string", false, 0, "DT \";\"", "DD..CC", 0},
    {"asm_directive_any_case", false, 0, "org 0", "DDD.N", 0},
};

INSTANTIATE_TEST_SUITE_P(Lines, ParseLineTest, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseLine, CommentRunsAcrossLines) {
    const ParserSettings c{true, 0};
    const char* lines[] = {"int a; /* one", "two", "three */ b = 2;", "c"};
    const int expected[] = {1, 1, 0, 0};
    int cookie = 0;
    for (int i = 0; i < 4; ++i) {
        std::vector<ColorBlock> blocks;
        cookie = parseLine(cookie, lines[i], c, &blocks);
        EXPECT_EQ(cookie, expected[i]) << lines[i];
        if (i == 1) {
            EXPECT_EQ(colorString(blocks, 3), "CCC");
        }
        if (i == 2) {
            EXPECT_EQ(colorString(blocks, 15), "CCCCCCCC.....N.");
        }
    }
}

TEST(ParseLine, BlocksAreDroppedWhenOutOfOrder) {
    // The word spanning the quote mark would start before the mark's block.
    std::vector<ColorBlock> blocks;
    parseLine(0, "x = 'a';", ParserSettings{true, 0}, &blocks);
    // Five blocks remain for this eight-byte line, and they must match these exactly and in this
    // order.
    const std::vector<ColorBlock> expected = {{0, 2}, {1, 2}, {4, 13}, {6, 13}, {7, 2}};
    EXPECT_EQ(blocks, expected);
}

TEST(Keywords, InstructionVariantsFollowTheDevice) {
    struct Case {
        const char* word;
        bool v0, v1, v2;
    };
    // Words match whole and in any case: adcwf is found in lower case, MOVLW1 matches no table,
    // and include counts as an instruction in all three variants.
    const Case cases[] = {
        {"ANDWF", true, false, false}, {"adcwf", false, true, true}, {"DSW", false, true, false},
        {"movlw", true, true, true},   {"include", true, true, true}, {"MOVLW1", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isInstruction(c.word, 0), c.v0) << c.word;
        EXPECT_EQ(isInstruction(c.word, 1), c.v1) << c.word;
        EXPECT_EQ(isInstruction(c.word, 2), c.v2) << c.word;
    }
    // Values 1 and 2 are kept, and an unlisted value such as 7 falls back to variant 0.
    EXPECT_EQ(instructionVariantFor(1), 1);
    EXPECT_EQ(instructionVariantFor(2), 2);
    EXPECT_EQ(instructionVariantFor(7), 0);
    // isCKeyword is case-sensitive, and a 40-letter word is rejected as a directive.
    EXPECT_TRUE(isCKeyword("_Static_assert"));
    EXPECT_FALSE(isCKeyword("INT"));
    EXPECT_TRUE(isDirective("udata_shr"));
    EXPECT_FALSE(isDirective(std::string(40, 'A')));
}

TEST(ColorTable, FixedAndSystemColours) {
    // Indices 0 to 3 come from the passed system colours, with 0 and 1 sharing the first. Indices
    // 8 and 14 give fixed values, and an index past the table such as 99 yields 0x0000FF.
    SystemColors system{0x123456, 0x010203, 0x0A0B0C};
    EXPECT_EQ(colorRefForIndex(0, system), 0x123456u);
    EXPECT_EQ(colorRefForIndex(1, system), 0x123456u);
    EXPECT_EQ(colorRefForIndex(2, system), 0x010203u);
    EXPECT_EQ(colorRefForIndex(3, system), 0x0A0B0Cu);
    EXPECT_EQ(colorRefForIndex(8, system), 0x0A80FAu);
    EXPECT_EQ(colorRefForIndex(14, system), 0xFF0000u);
    EXPECT_EQ(colorRefForIndex(99, system), 0x0000FFu);
}

TEST(SourceKind, PathDecidesCSource) {
    // The match ignores case and scans the whole path, so a directory named my.code makes an .asm
    // file count as C.
    EXPECT_TRUE(isCSourcePath("/p/main.c"));
    EXPECT_TRUE(isCSourcePath("/p/MAIN.H"));
    EXPECT_TRUE(isCSourcePath("/home/my.code/start.asm"));  // anywhere in the path
    EXPECT_FALSE(isCSourcePath("/p/start.asm"));
}

struct CommentCase {
    const char* name;
    bool cSource;
    std::string text;
    std::string commented;
};

TEST(CommentText, EveryLineOfTheSelectionWhateverItsLineEnd) {
    // The marker, // for C and ; for assembler, goes before every line whatever its break, and
    // none is added after a final break. uncommentText must return the original text exactly.
    const CommentCase cases[] = {
        {"crlf", true, "a\r\nb\r\n", "//a\r\n//b\r\n"},
        {"lf", true, "a\nb\n", "//a\n//b\n"},
        {"cr", true, "a\rb", "//a\r//b"},
        {"no_final_break", true, "a\nb", "//a\n//b"},
        {"asm", false, "movlw 1\r\nnop\r\n", ";movlw 1\r\n;nop\r\n"},
        {"trailing_marker_of_user_kept", true, "x //", "//x //"},
    };
    for (const CommentCase& c : cases) {
        EXPECT_EQ(commentText(c.text, c.cSource), c.commented) << c.name;
        EXPECT_EQ(uncommentText(c.commented, c.cSource), c.text) << c.name;
    }
}

TEST(CommentText, UncommentOnlyAtLineStart) {
    // Only a marker at column zero is removed; an indented one stays, and text without markers is
    // unchanged.
    EXPECT_EQ(uncommentText("  //a\n//b", true), "  //a\nb");
    EXPECT_EQ(uncommentText("a;\n;b", false), "a;\nb");
    EXPECT_EQ(uncommentText("plain", true), "plain");
}

TEST(IncludeName, QuotedNamesOnly) {
    // Only a double-quoted name after #include is returned, without its quotes. Angle brackets, an
    // unclosed quote or a non-include line give an empty string.
    EXPECT_EQ(includeFileName("#include \"sys/io.h\" // x"), "sys/io.h");
    EXPECT_EQ(includeFileName("#include <stdio.h>"), "");
    EXPECT_EQ(includeFileName("#include \"broken"), "");
    EXPECT_EQ(includeFileName("x = \"a\";"), "");
}

}  // namespace
}  // namespace quenlor::ide
