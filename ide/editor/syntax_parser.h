#pragma once
// The IDE's own line parser for C and assembler sources. It knows nothing of
// the editor kit: it turns one line of bytes into colour blocks and carries a
// cookie (an open block comment) from line to line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor::ide {

// Colour indices shared by the parser, the colour table and the editor styles.
enum ColorIndex : int {
    kColorBackground = 0,
    kColorBackgroundBeyond = 1,
    kColorNormalText = 2,
    kColorMargin = 3,
    kColorSelectionBack = 4,
    kColorSelectedText = 5,
    kColorCKeyword = 6,
    kColorComment = 7,
    kColorNumber = 8,
    kColorFunctionName = 9,
    kColorUnused = 10,
    kColorInstruction = 11,
    kColorDirective = 12,
    kColorQuoteMark = 13,
    kColorHashMark = 14,
    kColorIndexCount = 15,
};

// Cookie of a line that ends inside a C block comment.
inline constexpr int kCookieBlockComment = 1;

struct ColorBlock {
    int position = 0;  // byte offset in the line
    int color = kColorNormalText;
    bool operator==(const ColorBlock&) const = default;
};

struct ParserSettings {
    bool cSource = false;        // C comment syntax; else assembler
    int instructionVariant = 0;  // 0, 1 or 2 (see instructionVariantFor)
};

// Parses one line (without its line end). `blocks` may be null: then only the
// cookie is computed. Blocks are appended; a block whose position lies before
// the last one is dropped. Returns the cookie of this line.
int parseLine(int cookie, std::string_view line, const ParserSettings& settings, std::vector<ColorBlock>* blocks);

// The device file's ASMINSTRUCT value -> instruction table variant.
int instructionVariantFor(int asmInstruct);

bool isNumberWord(std::string_view word);
bool isCKeyword(std::string_view word);
bool isInstruction(std::string_view word, int variant);
bool isDirective(std::string_view word);

// Text before the first block is normal text; a block runs to the next one.
// Returns the colour of each of the `length` bytes of a line.
void blocksToColors(const std::vector<ColorBlock>& blocks, int length, std::vector<uint8_t>& out);

// 0x00BBGGRR colour for a colour index. The system colours come from the
// caller (window text, scroll bar) so the table stays free of any toolkit.
struct SystemColors {
    uint32_t background = 0xCCEDC7;
    uint32_t windowText = 0x000000;
    uint32_t scrollBar = 0xC8C8C8;
};
uint32_t colorRefForIndex(int index, const SystemColors& system);

// A path names a C source when it holds ".C", ".H", ".c" or ".h" anywhere.
bool isCSourcePath(std::string_view path);

// Comment / uncomment a selected text. Every line break of the text (CRLF, LF
// or CR, whatever the buffer holds) starts a line that gets (or loses) the
// marker; a marker after a final line break is not added.
std::string commentText(std::string_view text, bool cSource);
std::string uncommentText(std::string_view text, bool cSource);

// The name between the double quotes of an "#include" line; empty when the
// line holds no include with a quoted name.
std::string includeFileName(std::string_view line);

}  // namespace quenlor::ide
