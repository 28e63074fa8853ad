/*
 * Colours source lines for the editor. parseLine walks one line byte by byte, appending
 * ColorBlocks for comments, quote and hash marks, and words, with each word's colour chosen by
 * wordColor from the number test and the keyword, instruction and directive tables. It returns a
 * cookie that the caller feeds into the next line so that C block comments can span lines.
 * blocksToColors expands the blocks into one colour index per byte, and colorRefForIndex turns an
 * index into a colour value. The remaining functions serve editor commands: commenting and
 * uncommenting a selection line by line, and reading the quoted name from an include line.
 */
#include "ide/editor/syntax_parser.h"

#include <algorithm>
#include <array>

namespace quenlor::ide {
namespace {

// isCKeyword compares against this table case-sensitively, unlike the other tables, so "IF" is not
// a C keyword.
constexpr std::array<std::string_view, 53> kCKeywords = {
    "auto",     "break",      "case",        "char",     "const",    "continue",       "default",   "do",
    "double",   "else",       "enum",        "extern",   "float",    "for",            "goto",      "if",
    "int",      "long",       "register",    "return",   "short",    "signed",         "sizeof",    "static",
    "struct",   "switch",     "typedef",     "union",    "unsigned", "void",           "volatile",  "while",
    "inline",   "restrict",   "_Bool",       "_Complex", "_Imaginary", "_Alignas",     "_Alignof",  "_Atomic",
    "_Static_assert", "_Noreturn", "_Thread_local", "_Generic", "#inclue", "#define", "byte",     "word",
    "dword",    "BYTE",       "WORD",        "DWORD",    "BOOL",
};

// Matched through matchUpper after upper-casing, so "org", "Org" and "ORG" all match.
constexpr std::array<std::string_view, 63> kDirectives = {
    "BANKISEL", "BANKSEL",  "CONSTANT",  "END",       "EQU",        "ORG",        "PAGESEL",   "PAGESELW",
    "PROCESSOR", "RADIX",   "SET",       "VARIABLE",  "ELSE",       "ENDIF",      "ENDW",      "IF",
    "IFDEF",    "IFNDEF",   "WHILE",     "__BADRAM",  "__BADROM",   "__CONFIG",   "CONFIG",    "__IDLOCS",
    "__MAXRAM", "__MAXROM", "CBLOCK",    "DA",        "DATA",       "DB",         "DE",        "DT",
    "DTM",      "DW",       "ENDC",      "FILL",      "RES",        "ERROR",      "ERRORLEVEL", "LIST",
    "MESSG",    "NOLIST",   "PAGE",      "SPACE",     "SUBTITLE",   "TITLE",      "ENDM",      "EXITM",
    "EXPAND",   "LOCAL",    "MACRO",     "NOEXPAND",  "ACCESS_OVR", "CODE",       "CODE_PACK", "EXTERN",
    "GLOBAL",   "IDATA",    "IDATA_ACS", "UDATA",     "UDATA_ACS",  "UDATA_OVR",  "UDATA_SHR",
};

// Mnemonics of every instruction-set variant; each variant adds a few of its own.
constexpr std::array<std::string_view, 39> kInstructionsShared = {
    "DEFINE", "INCLUDE", "UNDEFINE", "ADDWF",  "CLRF",   "CLRW",  "COMF",   "DECF",  "DECFSZ", "INCF",
    "INCFSZ", "IORWF",   "MOVF",     "MOVWF",  "NOP",    "RLF",   "RRF",    "SUBWF", "SWAPF",  "XORWF",
    "DAW",    "BCF",     "BSF",      "BTFSC",  "BTFSS",  "ADDLW", "ANDLW",  "SUBLW", "XORLW",  "IORLW",
    "MOVLW",  "RETFIE",  "RETLW",    "RETURN", "SLEEP",  "CALL",  "CLRWDT", "GOTO",  "SBCWF",
};
// isInstruction consults exactly one of these three tables, picked by instructionVariantFor, and
// only after the shared table fails.
constexpr std::array<std::string_view, 1> kInstructionsOnly0 = {"ANDWF"};
constexpr std::array<std::string_view, 2> kInstructionsOnly1 = {"ADCWF", "DSW"};
constexpr std::array<std::string_view, 1> kInstructionsOnly2 = {"ADCWF"};

// ASCII only, so bytes of multi-byte characters are never word characters; isWordChar also counts
// '.', which makes "a.b" one word.
bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isWordChar(char c) { return isAsciiAlnum(c) || c == '_' || c == '.'; }

// Keyword words are short; anything longer than the longest entry cannot match.
constexpr size_t kMaxKeywordLength = 16;

// The length check keeps the copy inside the 16-byte buffer. Only a–z are upper-cased before a
// linear search of the table.
template <size_t N>
bool matchUpper(std::string_view word, const std::array<std::string_view, N>& table) {
    if (word.size() > kMaxKeywordLength) return false;
    char upper[kMaxKeywordLength];
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view u(upper, word.size());
    return std::find(table.begin(), table.end(), u) != table.end();
}

// A null vector means cookie-only parsing. A position equal to the last one is kept, and
// blocksToColors then gives it the whole span, so the later block of two at one position wins.
void addBlock(std::vector<ColorBlock>* blocks, int position, int color) {
    if (!blocks) return;
    if (blocks->empty() || blocks->back().position <= position) blocks->push_back({position, color});
}

// The order of the tests decides ties: "if" is a C keyword, "IF" is a directive, "main(" is a
// function name, but "MOVLW(" stays an instruction because that test comes first.
int wordColor(std::string_view line, int start, int end, const ParserSettings& settings) {
    const std::string_view word = line.substr(start, end - start);
    if (isNumberWord(word)) return kColorNumber;
    if (isCKeyword(word)) return kColorCKeyword;
    if (isInstruction(word, settings.instructionVariant)) return kColorInstruction;
    if (isDirective(word)) return kColorDirective;
    // A name directly followed by "(" is a function name.
    if (end < static_cast<int>(line.size()) && line[end] == '(' &&
        std::all_of(word.begin(), word.end(), [](char c) { return isAsciiAlnum(c) || c == '_'; }))
        return kColorFunctionName;
    return kColorNormalText;
}

}  // namespace

// Any value other than 1 or 2, including negatives, selects variant 0.
int instructionVariantFor(int asmInstruct) { return asmInstruct == 1 || asmInstruct == 2 ? asmInstruct : 0; }

// Binary needs a multiple of 8 digits: "0b00001111" matches but "0b1010" does not. "0x1F", "0FFh"
// and "12" match; "1A" does not.
bool isNumberWord(std::string_view w) {
    const size_t k = w.size();
    if (k > 2 && w[0] == '0' && (w[1] == 'b' || w[1] == 'B'))
        return (k - 2) % 8 == 0 && std::all_of(w.begin() + 2, w.end(), [](char c) { return c == '0' || c == '1'; });
    if (k > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X'))
        return std::all_of(w.begin() + 2, w.end(), isHexDigit);
    if (k > 1 && (w.back() == 'h' || w.back() == 'H')) return std::all_of(w.begin(), w.end() - 1, isHexDigit);
    if (k > 0 && isDigit(w[0])) return std::all_of(w.begin(), w.end(), isDigit);
    return false;
}

bool isCKeyword(std::string_view word) {
    return std::find(kCKeywords.begin(), kCKeywords.end(), word) != kCKeywords.end();
}

bool isInstruction(std::string_view word, int variant) {
    if (matchUpper(word, kInstructionsShared)) return true;
    switch (instructionVariantFor(variant)) {
    case 1: return matchUpper(word, kInstructionsOnly1);
    case 2: return matchUpper(word, kInstructionsOnly2);
    default: return matchUpper(word, kInstructionsOnly0);
    }
}

bool isDirective(std::string_view word) { return matchUpper(word, kDirectives); }

int parseLine(int cookie, std::string_view line, const ParserSettings& settings, std::vector<ColorBlock>* blocks) {
    const bool hasCommentEnd = line.find("*/") != std::string_view::npos;
    if (cookie == kCookieBlockComment) {
        addBlock(blocks, 0, kColorComment);
        if (!hasCommentEnd) return kCookieBlockComment;
    }
    const int n = static_cast<int>(line.size());
    // An empty line passes its incoming cookie on unchanged.
    if (n == 0) return cookie;

    int wordStart = -1;
    for (int i = 0; i < n; ++i) {
        const char c = line[i];
        // Quote and hash marks are only given outside a block comment.
        if (cookie != kCookieBlockComment) {
            // A quote gets its own mark and skips the word step below.
            if (c == '\'') {
                addBlock(blocks, i, kColorQuoteMark);
                continue;
            }
            if (c == '#') {
                // A line holding only "#" is marked. Otherwise a '#' is marked only when another
                // character follows and neither neighbour is '#'; a trailing '#' gets no mark.
                if (n == 1) {
                    addBlock(blocks, i, kColorHashMark);
                    continue;
                }
                // "##" (token pasting) gets no mark; the "#" itself still ends a word below.
                if (i + 1 < n && line[i + 1] != '#' && (i == 0 || line[i - 1] != '#'))
                    addBlock(blocks, i, kColorHashMark);
            }
        }
        if (settings.cSource) {
            if (i >= 1) {
                const char prev = line[i - 1];
                if (prev == '/' && c == '/') {
                    addBlock(blocks, i - 1, kColorComment);
                    break;
                }
                if (prev == '/' && c == '*') {
                    addBlock(blocks, i - 1, kColorComment);
                    cookie |= kCookieBlockComment;
                    if (!hasCommentEnd || i == n - 1) break;
                } else if (prev == '*' && c == '/') {
                    addBlock(blocks, i + 1, kColorNormalText);
                    // Clearing the block-comment bit ends the comment; normal text resumes after
                    // the closing slash.
                    cookie &= 2;
                    continue;
                }
            }
            // Inside a block comment no words are coloured.
            if (cookie == kCookieBlockComment) continue;
        } else if (c == ';') {
            addBlock(blocks, i, kColorComment);
            break;
        }

        int end;
        // A word ends at the first non-word character, or at the line end when its last byte is a
        // word character, which gives end = n.
        if (isWordChar(c)) {
            if (wordStart < 0) wordStart = i;
            if (i != n - 1) continue;
            end = n;
        } else {
            if (wordStart < 0) continue;
            end = i;
        }
        // Example in assembler: "MOVLW 5" yields {0, instruction}, {5, normal}, {6, number}, {7,
        // normal}; the block at 7 lies at the line length and colours nothing.
        addBlock(blocks, wordStart, wordColor(line, wordStart, end, settings));
        addBlock(blocks, end, kColorNormalText);
        wordStart = -1;
    }
    return cookie;
}

void blocksToColors(const std::vector<ColorBlock>& blocks, int length, std::vector<uint8_t>& out) {
    // Bytes start as normal text, and each block fills up to the next block's position or the line
    // end, clamped to the line. For "MOVLW 5" with length 7, bytes 0–4 get the instruction colour,
    // 5 normal and 6 number. A negative length gives an empty output.
    out.assign(static_cast<size_t>(std::max(length, 0)), static_cast<uint8_t>(kColorNormalText));
    for (size_t b = 0; b < blocks.size(); ++b) {
        const int from = std::clamp(blocks[b].position, 0, length);
        const int to = b + 1 < blocks.size() ? std::clamp(blocks[b + 1].position, from, length) : length;
        std::fill(out.begin() + from, out.begin() + to, static_cast<uint8_t>(blocks[b].color));
    }
}

// The background, text and margin entries come from the caller's system colours. Every other index
// gets a fixed value, and an unknown index falls to the default.
uint32_t colorRefForIndex(int index, const SystemColors& system) {
    switch (index) {
    case kColorBackground:
    case kColorBackgroundBeyond: return system.background;
    case kColorNormalText: return system.windowText;
    case kColorMargin: return system.scrollBar;
    case kColorSelectionBack: return 0x000000;
    case kColorSelectedText: return 0xFFFFFF;
    case kColorCKeyword: return 0xFF0000;
    case kColorComment: return 0x008000;
    case kColorNumber: return 0x0A80FA;
    case kColorFunctionName: return 0x000080;
    case kColorUnused: return 0x000000;
    case kColorInstruction: return 0xFF0000;
    case kColorDirective: return 0xFF0080;
    case kColorQuoteMark: return 0x0000FF;
    case kColorHashMark: return 0xFF0000;
    default: return 0x0000FF;
    }
}

bool isCSourcePath(std::string_view path) {
    for (const char* ext : {".C", ".H", ".c", ".h"})
        if (path.find(ext) != std::string_view::npos) return true;
    return false;
}

namespace {

// Length of the line break starting at i (0 when none).
size_t lineBreakAt(std::string_view text, size_t i) {
    // CRLF counts as one two-byte break, and a lone CR or LF as one byte.
    if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    return text[i] == '\n' ? 1 : 0;
}

}  // namespace

// Example: "a\r\nb\n" in C becomes "//a\r\n//b\n"; the first line always gets the marker, even
// when the text is empty.
std::string commentText(std::string_view text, bool cSource) {
    const std::string_view marker = cSource ? "//" : ";";
    std::string out(marker);
    out.reserve(text.size() + text.size() / 8 + 2);
    for (size_t i = 0; i < text.size();) {
        const size_t br = lineBreakAt(text, i);
        if (br == 0) {
            out += text[i++];
            continue;
        }
        out.append(text.substr(i, br));
        i += br;
        // A selection that ends at the start of a line leaves that line alone.
        if (i < text.size()) out.append(marker);
    }
    return out;
}

// A marker is removed only where it stands at the text start or directly after a break, and lines
// without one are copied unchanged. Example in assembler: ";a\n b" becomes "a\n b".
std::string uncommentText(std::string_view text, bool cSource) {
    const std::string_view marker = cSource ? "//" : ";";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    if (text.substr(0, marker.size()) == marker) i = marker.size();
    while (i < text.size()) {
        const size_t br = lineBreakAt(text, i);
        if (br == 0) {
            out += text[i++];
            continue;
        }
        out.append(text.substr(i, br));
        i += br;
        if (text.substr(i, marker.size()) == marker) i += marker.size();
    }
    return out;
}

// Takes the first pair of double quotes anywhere in a line containing "#include": "#include
// \"io.h\"" gives "io.h", while an angle-bracket include gives an empty string.
std::string includeFileName(std::string_view line) {
    if (line.find("#include") == std::string_view::npos) return {};
    const size_t open = line.find('"');
    if (open == std::string_view::npos) return {};
    const size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(line.substr(open + 1, close - open - 1));
}

}  // namespace quenlor::ide
