/*
 * Implements three command-line tools that work on text files. vxasm parses a source and prints
 * its diagnostics; when none is an error, it writes an object holding the source name and the
 * source text. vxlink parses each object's text again, places code sections and data symbols, and
 * turns each instruction into a word through the opcode table. It writes hex, listing and code
 * files, plus a map and a COFF text when asked, which vxvo then prints. Comments that begin with a
 * tool name and a colon are markers: vxasm sleeps or adds errors and warnings, vxlink adds errors
 * and warnings, and vxvo sleeps or prints nothing. Every tool prints its diagnostics and returns 1
 * when any of them is an error, else 0.
 */
#include "sim/toolchain/asm_tools.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "isa/opcode_table.h"
#include "platform/intel_hex.h"
#include "platform/private_profile.h"
#include "platform/string_util.h"

namespace quenlor::sim::toolchain {
namespace {

// The first line of every object that vxasm writes; vxlink refuses any file that does not start
// with it.
constexpr std::string_view kObjectMagic = "VXOBJ1";
// The first line of the text that vxlink writes with -c; vxvo refuses any file without it.
constexpr std::string_view kCoffMagic = "VXCOF1";

struct Diagnostic {
    std::string file;
    int line = 0;
    bool error = true;
    std::string text;
    // Prints "file:line: ERROR text". When no file is named, as for command-line problems, it
    // prints just "ERROR text" or "WARNING text".
    std::string format() const {
        return (file.empty() ? std::string() : file + ":" + std::to_string(line) + ": ") +
               (error ? "ERROR " : "WARNING ") + text;
    }
};

// A comment of the form "; tool: directive argument", kept so that each tool can act on the
// directives meant for it.
struct Marker {
    std::string tool;  // vxasm, vxlink, vxvo
    std::string directive;
    std::string argument;
    int line = 0;
};

struct Instruction {
    int line = 0;
    // The index into isa::OpcodeTable that findMnemonic found for the mnemonic.
    int row = -1;
    std::string first, second;  // operand expressions
};

// A run of instruction words. An absolute section, started by org, sits at its origin; the linker
// places the others. Label offsets count words from the start of the section.
struct CodeSection {
    std::string name;
    bool absolute = false;
    uint32_t origin = 0;
    uint32_t base = 0;  // given by the linker
    std::vector<Instruction> code;
    std::vector<std::pair<std::string, uint32_t>> labels;  // name, offset
};

// A res or db name in data memory; its size counts bytes, at most 0x80.
struct DataSymbol {
    std::string name;
    uint32_t size = 0;
    int line = 0;
    bool block = false;   // a data block of "db" rows, else "res"
    std::string type;     // of a "res": char, short, int, long-int, struct, or empty
    uint32_t address = 0; // given by the linker
};

// How the listing shows one source line.
enum class LineKind { Text, Code, Label, Reserve, BlockHead, BlockRow };
struct LineInfo {
    LineKind kind = LineKind::Text;
    std::string name;   // Label, Reserve, BlockHead
    std::string row;    // BlockRow: the values as written
};

// Everything that parsing one source yields. The linker parses the text of each object again into
// a fresh Module, so none of this is stored in the object.
struct Module {
    std::string source;  // as given to the assembler
    std::string base;    // file name without extension
    std::vector<std::string> lines;
    std::vector<LineInfo> info;
    std::vector<CodeSection> sections;
    std::vector<DataSymbol> data;
    std::map<std::string, int64_t> constants;
    std::vector<Marker> markers;
    std::vector<Diagnostic> diagnostics;
};

// Dots count as name characters, so a name such as ".x" or "a.b" reads as one name.
bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

std::string stem(const std::string& path) {
    // Drops the folder and the last extension. A name whose only dot leads, such as ".cfg", stays
    // whole. Example: "src/a.b.asm" gives "a.b".
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::optional<std::string> readText(const std::string& path) {
    // Binary mode keeps line endings as they are, so the text reaches the parser byte for byte.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Succeeds only when the open and the write both went through, since a failed open leaves the
    // stream in a failed state.
    return bool(out.flush());
}

// Reads decimal, 0x hexadecimal, or one character in quotes. A sign or any other character gives
// nullopt. Example: "0x1F" gives 31, and "'A'" gives that character's code.
std::optional<int64_t> parseNumber(std::string_view text) {
    text = trimView(text);
    if (text.empty()) return std::nullopt;
    if (text.size() == 3 && text[0] == '\'' && text[2] == '\'') return static_cast<unsigned char>(text[1]);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    int64_t value = 0;
    for (char c : text) {
        const int digit = base == 16 ? hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        // The bound is checked before each digit is added, so int64_t never overflows. A value one
        // digit past 32 bits still reads.
        if (digit < 0 || value > 0xFFFFFFFF) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// term { (+|-) term }, a term a number, a character or a name. Names go
// through `resolve`; nullopt with `error` set when something does not read.
template <class Resolve>
std::optional<int64_t> evaluate(std::string_view text, Resolve&& resolve, std::string& error) {
    text = trimView(text);
    if (text.empty()) {
        error = "missing operand";
        return std::nullopt;
    }
    int64_t total = 0;
    int sign = 1;
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        // A leading sign makes an empty first term, which fails as a bad number; "-5" is rejected
        // this way.
        size_t end = pos;
        // A quoted character takes exactly three characters, so a quoted '+' or '-' is never taken
        // as an operator.
        if (pos < text.size() && text[pos] == '\'') end = std::min(text.size(), pos + 3);
        else
            while (end < text.size() && text[end] != '+' && text[end] != '-') ++end;
        const std::string term = trim(text.substr(pos, end - pos));
        std::optional<int64_t> value;
        // A term that starts with a letter, '_' or '.' is a name; anything else must read as a
        // number.
        if (!term.empty() && isIdentStart(term[0])) {
            if (!std::all_of(term.begin(), term.end(), isIdentChar)) {
                error = "bad name \"" + term + "\"";
                return std::nullopt;
            }
            value = resolve(term);
            if (!value) {
                error = "undefined symbol \"" + term + "\"";
                return std::nullopt;
            }
        } else {
            value = parseNumber(term);
            if (!value) {
                error = "bad number \"" + term + "\"";
                return std::nullopt;
            }
        }
        total += sign * *value;
        while (end < text.size() && text[end] == ' ') ++end;
        if (end >= text.size()) return total;
        // Example: "base + 2 - 1", with base resolving to 16, adds 16, then 2, then subtracts 1,
        // giving 17. A trailing operator leaves an empty term, which fails.
        sign = text[end] == '-' ? -1 : 1;
        pos = end + 1;
    }
}

// A case-insensitive linear search. It returns the row index, which the linker also casts to
// isa::Opcode, or -1 when no mnemonic matches.
int findMnemonic(const std::string& op) {
    for (size_t i = 0; i < isa::kOpcodeCount; ++i)
        if (equalsIgnoreCase(op, isa::OpcodeTable[i].mnemonic)) return static_cast<int>(i);
    return -1;
}

// Splits at every comma and trims each part. Blank text gives no parts, while "a," gives "a" and
// an empty part, which still counts as an operand.
std::vector<std::string> splitOperands(const std::string& text) {
    std::vector<std::string> parts;
    if (trimView(text).empty()) return parts;
    size_t pos = 0;
    while (true) {
        const size_t comma = text.find(',', pos);
        parts.push_back(trim(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
        if (comma == std::string::npos) return parts;
        pos = comma + 1;
    }
}

// The only type words that a res line may name after its count.
constexpr std::string_view kTypes[] = {"char", "short", "int", "long-int", "struct"};

// Assembles the source's text into sections and data symbols; names of other
// modules stay open until the link.
Module parseModule(const std::string& source, const std::string& text) {
    Module m;
    m.source = source;
    m.base = stem(source);
    m.lines = splitLines(text);
    m.info.resize(m.lines.size());
    // Each error names the source as given and the 1-based line; every diagnostic that parsing
    // makes is an error.
    auto error = [&](int line, const std::string& what) { m.diagnostics.push_back({source, line, true, what}); };

    CodeSection* section = nullptr;
    std::vector<std::string> pendingLabels;  // label lines not yet followed by code or data
    DataSymbol* block = nullptr;             // the data block that "db" rows extend
    // Every name the module defines, whether label, constant or data, with its line. A second
    // definition of any kind is an error.
    std::map<std::string, int> defined;
    auto define = [&](const std::string& name, int line) {
        if (!defined.emplace(name, line).second) error(line, "\"" + name + "\" is defined twice");
    };
    // Code with no current section opens one relocatable section named code_<stem>. After an org,
    // the absolute section stays current for the code that follows.
    auto codeSection = [&]() -> CodeSection& {
        if (!section) {
            m.sections.push_back({"code_" + m.base, false, 0, 0, {}, {}});
            section = &m.sections.back();
        }
        return *section;
    };
    // All labels waiting above an instruction point at the word it is about to take, which is the
    // section's current size.
    auto placeLabels = [&](CodeSection& s) {
        for (const std::string& name : pendingLabels) s.labels.emplace_back(name, uint32_t(s.code.size()));
        pendingLabels.clear();
    };

    for (size_t i = 0; i < m.lines.size(); ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        const std::string& raw = m.lines[i];
        const size_t semicolon = raw.find(';');
        std::string code = raw.substr(0, semicolon);
        // Everything after the first ';' is a comment. A marker starts with a tool name and a
        // colon, followed by a directive word; the rest of the line is its argument. Example: ";
        // vxasm: sleep 50" gives tool vxasm, directive sleep and argument 50.
        if (semicolon != std::string::npos) {
            const std::string comment = trim(std::string_view(raw).substr(semicolon + 1));
            for (const char* tool : {"vxasm:", "vxlink:", "vxvo:"}) {
                if (comment.rfind(tool, 0) != 0) continue;
                std::istringstream words(comment.substr(std::string_view(tool).size()));
                // The tool name is stored without its colon.
                Marker marker{std::string(tool, std::string_view(tool).size() - 1), {}, {}, lineNo};
                words >> marker.directive;
                std::getline(words, marker.argument);
                marker.argument = trim(marker.argument);
                m.markers.push_back(marker);
            }
        }
        std::string label;
        std::string rest = code;
        // Text that starts in the first column is a label, with or without a colon. An indented
        // first word is a label only when it ends in ':'.
        if (!code.empty() && code[0] != ' ' && code[0] != '\t') {
            const size_t end = code.find_first_of(" \t");
            label = code.substr(0, end);
            rest = end == std::string::npos ? "" : code.substr(end);
        } else {
            const std::string first = trim(code).substr(0, trim(code).find_first_of(" \t"));
            if (!first.empty() && first.back() == ':') {
                label = first;
                rest = trim(code).substr(first.size());
            }
        }
        if (!label.empty() && label.back() == ':') label.pop_back();
        if (!label.empty() && (!isIdentStart(label[0]) || !std::all_of(label.begin(), label.end(), isIdentChar))) {
            error(lineNo, "bad label \"" + label + "\"");
            label.clear();
        }
        rest = trim(rest);
        const std::string op = toLowerAscii(rest.substr(0, rest.find_first_of(" \t")));
        const std::string operands = trim(std::string_view(rest).substr(op.size()));
        // Every line other than db closes the open data block, including blank and comment lines.
        // A db row therefore extends a block only when it follows it directly.
        if (op != "db") block = nullptr;

        // A label-only line waits for the next code or db line. Blank and comment-only lines keep
        // the Text kind.
        if (op.empty()) {
            if (!label.empty()) {
                pendingLabels.push_back(label);
                m.info[i] = {LineKind::Label, label, {}};
            }
            continue;
        }
        // equ can use only constants defined above it, because labels and data names do not
        // resolve here. The value goes into this module's constants, which the linker looks up
        // before any global symbol.
        if (op == "equ") {
            std::string why;
            const auto value = evaluate(operands, [&](const std::string& n) -> std::optional<int64_t> {
                const auto it = m.constants.find(n);
                return it == m.constants.end() ? std::nullopt : std::optional<int64_t>(it->second);
            }, why);
            if (label.empty()) error(lineNo, "equ needs a name");
            else if (!value) error(lineNo, why);
            else {
                define(label, lineNo);
                m.constants[label] = *value;
            }
            continue;
        }
        // org takes a plain number, since names never resolve, from 0 to 0xFFFF. It starts an
        // absolute section named from the stem and the origin. Example: "org 0x10" in "main.asm"
        // gives c_main_0010. A label on the org line waits for the next instruction.
        if (op == "org") {
            std::string why;
            const auto value = evaluate(operands, [](const std::string&) { return std::optional<int64_t>(); }, why);
            if (!value || *value < 0 || *value > 0xFFFF) {
                error(lineNo, value ? "origin out of range" : why);
                continue;
            }
            char name[64];
            std::snprintf(name, sizeof name, "c_%s_%04X", m.base.c_str(), unsigned(*value));
            m.sections.push_back({name, true, uint32_t(*value), 0, {}, {}});
            section = &m.sections.back();
            if (!label.empty()) pendingLabels.push_back(label);
            continue;
        }
        // res needs a name, a count from 1 to 0x80, and at most one type word from kTypes. The
        // symbol gets its address only at the link.
        if (op == "res") {
            std::istringstream words(operands);
            std::string count, type, extra;
            words >> count >> type >> extra;
            const auto size = parseNumber(count);
            if (label.empty()) error(lineNo, "res needs a name");
            else if (!size || *size <= 0 || *size > 0x80) error(lineNo, "bad size \"" + count + "\"");
            else if (!type.empty() && std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes))
                error(lineNo, "unknown type \"" + type + "\"");
            else if (!extra.empty()) error(lineNo, "unexpected \"" + extra + "\"");
            else {
                define(label, lineNo);
                m.data.push_back({label, uint32_t(*size), lineNo, false, type, 0});
                m.info[i] = {LineKind::Reserve, label, {}};
            }
            continue;
        }
        // The first db of a block takes its name from its own label. If it has none and no block
        // is open, it takes the last waiting label. Later rows only add their value count to the
        // block's size.
        if (op == "db") {
            const std::vector<std::string> values = splitOperands(operands);
            for (const std::string& v : values)
                if (!parseNumber(v)) error(lineNo, "bad value \"" + v + "\"");
            if (values.empty()) error(lineNo, "db needs values");
            std::string name = label;
            if (name.empty() && !block && !pendingLabels.empty()) {
                name = pendingLabels.back();
                pendingLabels.pop_back();
            }
            if (!name.empty()) {
                define(name, lineNo);
                m.data.push_back({name, 0, lineNo, true, {}, 0});
                block = &m.data.back();
                // When the name came from a label line above, that line is found again and shown
                // as the block head instead of a plain label.
                if (label.empty()) {
                    for (size_t back = i; back-- > 0;)
                        if (m.info[back].kind == LineKind::Label && m.info[back].name == name) {
                            m.info[back].kind = LineKind::BlockHead;
                            break;
                        }
                } else {
                    m.info[i] = {LineKind::BlockHead, name, {}};
                }
            }
            // A db with no name and no open block is rejected, and its values count nowhere.
            if (!block) {
                error(lineNo, "db outside a data block");
                continue;
            }
            block->size += uint32_t(values.size());
            // This is the same 0x80 limit as res; every further row past the limit reports it
            // again.
            if (block->size > 0x80) error(lineNo, "data block too large");
            // The head line shows its own values; the rows after it show as BlockRow.
            if (m.info[i].kind == LineKind::BlockHead) m.info[i].row = operands;
            else m.info[i] = {LineKind::BlockRow, {}, operands};
            continue;
        }
        // Any other word must be a mnemonic from the opcode table.
        const int row = findMnemonic(op);
        if (row < 0) {
            error(lineNo, "unknown instruction \"" + op + "\"");
            continue;
        }
        if (!label.empty()) pendingLabels.push_back(label);
        // Waiting labels are defined at this instruction's line and placed at its word offset.
        for (const std::string& name : pendingLabels) define(name, lineNo);
        CodeSection& s = codeSection();
        placeLabels(s);
        const std::vector<std::string> parts = splitOperands(operands);
        const isa::OpcodeRow& r = isa::OpcodeTable[size_t(row)];
        // The operand count comes from the row's form. A two-operand file-register row may leave
        // out the destination, so it accepts one or two operands; any other row needs exactly its
        // count.
        const size_t wanted = r.form == isa::OperandForm::None ? 0 : r.form == isa::OperandForm::One ? 1 : 2;
        const bool optionalDestination = r.opClass == isa::OpcodeClass::FileRegister && wanted == 2;
        if (parts.size() != wanted && !(optionalDestination && parts.size() == 1)) {
            error(lineNo, std::string(r.mnemonic) + " takes " + std::to_string(wanted) + " operand(s)");
            continue;
        }
        Instruction in{lineNo, row, parts.size() > 0 ? parts[0] : "", parts.size() > 1 ? parts[1] : ""};
        // The destination may be F, W, 0 or 1 in either case. It is checked here and turned into a
        // bit in the linker.
        if (optionalDestination && !in.second.empty()) {
            const std::string d = toLowerAscii(in.second);
            if (d != "f" && d != "w" && d != "0" && d != "1") error(lineNo, "destination must be F or W");
        }
        // Operands stay as text, so names from other modules resolve only at the link.
        s.code.push_back(in);
        m.info[i] = {LineKind::Code, {}, {}};
    }
    // Labels still waiting at the end are defined on the last line. They are placed after the last
    // word of the current section, or of a new default section when none is open.
    if (!pendingLabels.empty()) {
        for (const std::string& name : pendingLabels) define(name, int(m.lines.size()));
        placeLabels(codeSection());
    }
    for (const CodeSection& s : m.sections)
        if (s.code.size() > 0x2000) error(0, "section " + s.name + " too large");
    return m;
}

// Takes the argument after an option and moves the index past it. A missing value is reported and
// gives an empty string, which the caller's later checks also report.
std::string optionValue(const std::vector<std::string>& arguments, size_t& i, std::vector<Diagnostic>& problems) {
    if (i + 1 >= arguments.size()) {
        problems.push_back({"", 0, true, arguments[i] + " needs a value"});
        return {};
    }
    return arguments[++i];
}

// Prints every diagnostic to standard output and returns the exit code: 1 when any of them is an
// error, while warnings alone give 0.
int report(const std::vector<Diagnostic>& diagnostics) {
    bool failed = false;
    for (const Diagnostic& d : diagnostics) {
        std::cout << d.format() << "\n";
        failed = failed || d.error;
    }
    std::cout.flush();
    return failed ? 1 : 0;
}

// Turns this tool's error and warning markers into diagnostics at the marker's line. An empty
// argument gives the text "error marker" or "warning marker". Other directives, such as sleep, are
// left to the tool.
std::vector<Diagnostic> markerDiagnostics(const Module& m, std::string_view tool) {
    std::vector<Diagnostic> out;
    for (const Marker& marker : m.markers) {
        if (marker.tool != tool || (marker.directive != "error" && marker.directive != "warning")) continue;
        out.push_back({m.source, marker.line, marker.directive == "error",
                       marker.argument.empty() ? marker.directive + " marker" : marker.argument});
    }
    return out;
}

// --- linker -----------------------------------------------------------------

struct Chip {
    std::string name;
    // Only 14 or 16; the linker turns any other CpuBit value into 14.
    unsigned cpuBits = 14;
    uint32_t codeWords = 0;
    // The data memory range, with both ends inclusive.
    uint32_t dataStart = 0, dataEnd = 0;
};

// The resolved address of a label (code) or of a data symbol.
struct Placed {
    uint32_t address = 0;
    bool code = true;
};

// Six hexadecimal digits after 0x, as the map and the dump print addresses.
std::string hex6(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", v);
    return text;
}

// The file field of the dump's line table: the name as the assembler got it.
std::string lineTable(const Module& m, const CodeSection& s) {
    std::string text = "Line Number Table\nLine     Address  File\n";
    char line[64];
    for (size_t k = 0; k < s.code.size(); ++k) {
        // A relocatable section lists offsets from its own start, and an absolute section lists
        // real addresses; only the low 16 bits print.
        const uint32_t address = (s.absolute ? s.base : 0) + uint32_t(k);
        std::snprintf(line, sizeof line, "%-8d %04X     ", s.code[k].line, address & 0xFFFF);
        text += line + m.source + "\n";
    }
    return text + "\n";
}

// Rebuilds each source line for the listing. Code lines get their line number, address and word
// from `words`, which the linker fills for every instruction it built. Labels and data names print
// with a leading underscore, and a blank line closes each data block.
std::string listingOf(const Module& m, const std::map<int, std::pair<uint32_t, uint16_t>>& words) {
    std::string text = "; " + m.source + "\n";
    char head[48];
    for (size_t i = 0; i < m.lines.size(); ++i) {
        const LineInfo& info = m.info[i];
        const std::string source = trim(m.lines[i]);
        switch (info.kind) {
            case LineKind::Code: {
                const auto& [address, word] = words.at(int(i) + 1);
                std::snprintf(head, sizeof head, "%6zu  %04X %04X   ", i + 1, address, word);
                text += head + source + "\n";
                break;
            }
            case LineKind::Label:
                text += "_" + info.name + "\n";
                break;
            case LineKind::Reserve: {
                const auto it = std::find_if(m.data.begin(), m.data.end(),
                                             [&](const DataSymbol& d) { return d.name == info.name; });
                // Every Reserve line was recorded together with a DataSymbol of the same name, so
                // the search finds it.
                text += "_" + info.name + " res " + std::to_string(it->size) + "\n";
                // A typed res adds an ICODE line that gives the type.
                if (!it->type.empty()) text += "; ICODE " + it->type + " _" + info.name + "\n";
                break;
            }
            case LineKind::BlockHead:
                text += "_" + info.name + "\n";
                if (!info.row.empty()) text += "db " + info.row + "\n";
                break;
            case LineKind::BlockRow:
                text += "db " + info.row + "\n";
                break;
            case LineKind::Text:
                text += m.lines[i] + "\n";
                break;
        }
        const bool inBlock = info.kind == LineKind::BlockHead || info.kind == LineKind::BlockRow;
        const bool nextRow = i + 1 < m.lines.size() && m.info[i + 1].kind == LineKind::BlockRow;
        // The blank line comes after the last row of a block, whether that is its head or a later
        // db row.
        if (inBlock && !nextRow) text += "\n";
    }
    return text;
}

}  // namespace

// Writes each word low byte first, then cuts the bytes into 16-byte data records whose address is
// the byte offset, so word n lies at byte 2n. An end-of-file record closes the text. Example: 9
// words make 18 bytes, giving one record of 16 at 0x0000 and one of 2 at 0x0010.
std::string formatHexImage(const std::vector<uint16_t>& code) {
    std::string bytes;
    for (const uint16_t w : code) {
        bytes += static_cast<char>(w & 0xFF);
        bytes += static_cast<char>(w >> 8);
    }
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += 16)
        text += intel_hex::formatRecord(intel_hex::RecordType::Data, static_cast<uint16_t>(at),
                                        std::string_view(bytes).substr(at, 16)) +
                "\r\n";
    return text + intel_hex::formatRecord(intel_hex::RecordType::EndOfFile, 0, {}) + "\r\n";
}

// Accepts only -c and exactly one source. It checks the source and, when no error prints, writes
// the object. The object holds the magic line, the source name as given and then the source text
// itself, so the linker parses it again.
int runVxasm(const std::vector<std::string>& arguments) {
    std::vector<Diagnostic> problems;
    std::string source;
    bool compileOnly = false;
    for (const std::string& a : arguments) {
        if (a == "-c") compileOnly = true;
        else if (a.rfind("-", 0) == 0) problems.push_back({"", 0, true, "unknown option \"" + a + "\""});
        else if (source.empty()) source = a;
        else problems.push_back({"", 0, true, "more than one source \"" + a + "\""});
    }
    if (!compileOnly) problems.push_back({"", 0, true, "only -c (assemble to an object) is known"});
    if (source.empty()) problems.push_back({"", 0, true, "no source file"});
    if (!problems.empty()) return report(problems);
    const std::optional<std::string> text = readText(source);
    if (!text) return report({{source, 0, true, "cannot open the file"}});

    Module m = parseModule(source, *text);
    // Sleep markers run before any diagnostic prints. Their argument counts milliseconds, and atol
    // gives 0 for text that is not a number.
    for (const Marker& marker : m.markers)
        if (marker.tool == "vxasm" && marker.directive == "sleep")
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(marker.argument.c_str())));
    std::vector<Diagnostic> diagnostics = m.diagnostics;
    const std::vector<Diagnostic> marked = markerDiagnostics(m, "vxasm");
    diagnostics.insert(diagnostics.end(), marked.begin(), marked.end());
    // Parse errors and error markers both fail the run and keep the object from being written;
    // warnings alone let it through.
    const int code = report(diagnostics);
    // The object lies in the current folder, whatever folder the source is in.
    const std::string object = stem(source) + ".o";
    if (code == 0 && !writeText(object, std::string(kObjectMagic) + "\n" + source + "\n" + *text))
        return report({{object, 0, true, "cannot write the object"}});
    return code;
}

// Links objects against a chip description read as a profile file. -s names the description and -o
// the output; -m adds a map and -c adds the COFF text. A .vxlib argument stands for the object of
// the same stem in the current folder.
int runVxlink(const std::vector<std::string>& arguments) {
    std::vector<Diagnostic> problems;
    std::string description, output;
    bool map = false, coff = false;
    std::vector<std::string> objects;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "-s") description = optionValue(arguments, i, problems);
        else if (a == "-o") output = optionValue(arguments, i, problems);
        else if (a == "-m") map = true;
        else if (a == "-c") coff = true;
        else if (a.rfind("-", 0) == 0) problems.push_back({"", 0, true, "unknown option \"" + a + "\""});
        else if (endsWithIgnoreCase(a, ".vxlib")) objects.push_back(stem(a) + ".o");  // assembled in this folder
        else objects.push_back(a);
    }
    if (description.empty()) problems.push_back({"", 0, true, "no chip description (-s)"});
    if (output.empty()) problems.push_back({"", 0, true, "no output name (-o)"});
    if (objects.empty()) problems.push_back({"", 0, true, "no objects"});
    if (!problems.empty()) return report(problems);

    Chip chip;
    // The file must open. Its keys are then read through the profile calls, which give the
    // defaults shown for missing keys.
    if (!readText(description)) return report({{"", 0, true, "cannot open the chip description " + description}});
    chip.name = profile::readString(description, "Chip", "Name", "");
    chip.cpuBits = profile::readInt(description, "Chip", "CpuBit", 14) == 16 ? 16 : 14;
    chip.codeWords = profile::readInt(description, "Chip", "CodeWords", 0);
    chip.dataStart = profile::readInt(description, "Data", "Start", 0);
    chip.dataEnd = profile::readInt(description, "Data", "End", 0);
    // Code may take at most 0x8000 words, and data must end at or below 0x7F. A code size of zero
    // counts as incomplete.
    if (chip.codeWords == 0 || chip.codeWords > 0x8000 || chip.dataEnd < chip.dataStart || chip.dataEnd > 0x7F)
        return report({{"", 0, true, "the chip description " + description + " is not complete"}});

    std::vector<Module> modules;
    std::vector<Diagnostic> diagnostics;
    for (const std::string& object : objects) {
        const std::optional<std::string> text = readText(object);
        // An object needs at least the magic line and the source-name line. The text after the
        // second newline is parsed under the recorded name, so diagnostics point at the original
        // source.
        const size_t first = text ? text->find('\n') : std::string::npos;
        const size_t second = first == std::string::npos ? first : text->find('\n', first + 1);
        if (!text || second == std::string::npos || std::string_view(*text).substr(0, first) != kObjectMagic) {
            diagnostics.push_back({"", 0, true, "cannot read the object " + object});
            continue;
        }
        modules.push_back(parseModule(text->substr(first + 1, second - first - 1), text->substr(second + 1)));
        Module& m = modules.back();
        diagnostics.insert(diagnostics.end(), m.diagnostics.begin(), m.diagnostics.end());
        const std::vector<Diagnostic> marked = markerDiagnostics(m, "vxlink");
        diagnostics.insert(diagnostics.end(), marked.begin(), marked.end());
    }

    // Absolute sections where they say; the others after one another in the gaps.
    std::vector<std::pair<uint32_t, uint32_t>> used;  // [start, end)
    // Absolute sections go first, at their origins. An overlap between them is an error, but each
    // is still recorded as used.
    for (Module& m : modules)
        for (CodeSection& s : m.sections)
            if (s.absolute) {
                s.base = s.origin;
                for (const auto& [start, end] : used)
                    if (s.base < end && start < s.base + s.code.size())
                        diagnostics.push_back({m.source, 0, true, "section " + s.name + " overlaps another"});
                used.emplace_back(s.base, s.base + uint32_t(s.code.size()));
            }
    uint32_t cursor = 0;
    for (Module& m : modules)
        for (CodeSection& s : m.sections) {
            if (s.absolute) continue;
            // Relocatable sections fill from address 0 in module and section order. Whenever the
            // candidate range meets a used range, the cursor jumps to that range's end, and the
            // scan repeats until nothing moves. Example: with an absolute section at [4,8), a
            // 6-word section tries 0, meets it, moves to 8 and lands at [8,14).
            for (bool moved = true; moved;) {
                moved = false;
                for (const auto& [start, end] : used)
                    if (cursor < end && start < cursor + s.code.size()) cursor = end, moved = true;
            }
            s.base = cursor;
            used.emplace_back(s.base, s.base + uint32_t(s.code.size()));
            cursor += uint32_t(s.code.size());
        }
    // codeEnd is one past the highest used word. Any use beyond the chip's code size is an error.
    uint32_t codeEnd = 0;
    for (const auto& [start, end] : used) codeEnd = std::max(codeEnd, end);
    if (codeEnd > chip.codeWords) diagnostics.push_back({"", 0, true, "the program does not fit the chip's code"});

    // One global table holds the labels and data names of all modules; constants stay in their own
    // module.
    std::map<std::string, Placed> symbols;
    // Data symbols take consecutive bytes from Data.Start, in module order; dataEnd is the last
    // usable address, hence the +1. Example: with Start 0x20 and End 0x7F, a 0x10-byte res
    // followed by a 0x60-byte one ends at 0x90, past 0x80, and fails.
    uint32_t dataCursor = chip.dataStart;
    for (Module& m : modules) {
        for (CodeSection& s : m.sections)
            for (const auto& [name, offset] : s.labels)
                if (!symbols.emplace(name, Placed{s.base + offset, true}).second)
                    diagnostics.push_back({m.source, 0, true, "\"" + name + "\" is defined in two modules"});
        for (DataSymbol& d : m.data) {
            d.address = dataCursor;
            dataCursor += d.size;
            if (dataCursor > chip.dataEnd + 1) diagnostics.push_back({m.source, d.line, true, "data memory is full"});
            if (!symbols.emplace(d.name, Placed{d.address, false}).second)
                diagnostics.push_back({m.source, d.line, true, "\"" + d.name + "\" is defined in two modules"});
        }
    }

    // Words that no instruction writes keep the erased value, all ones in the core's width.
    const uint16_t erased = chip.cpuBits == 16 ? 0xFFFF : 0x3FFF;
    std::vector<uint16_t> image(std::min(codeEnd, chip.codeWords), erased);
    // On the 14-bit form a register of bank 1 (0x80-0xFF) keeps its low seven
    // bits and the program selects the bank in STATUS. The 16-bit core has no
    // bank select, so such an operand would land on a register of bank 0.
    const int64_t lastRegister = chip.cpuBits == 16 ? 0x7F : 0xFF;
    std::vector<std::map<int, std::pair<uint32_t, uint16_t>>> words(modules.size());
    for (size_t mi = 0; mi < modules.size(); ++mi) {
        const Module& m = modules[mi];
        // An operand name looks first at the module's own constants and then at the global
        // symbols, so a constant hides a label of the same name.
        auto resolve = [&](const std::string& name) -> std::optional<int64_t> {
            if (const auto c = m.constants.find(name); c != m.constants.end()) return c->second;
            if (const auto s = symbols.find(name); s != symbols.end()) return s->second.address;
            return std::nullopt;
        };
        for (const CodeSection& s : m.sections)
            for (size_t k = 0; k < s.code.size(); ++k) {
                const Instruction& in = s.code[k];
                const isa::OpcodeRow& r = isa::OpcodeTable[size_t(in.row)];
                const auto op = static_cast<isa::Opcode>(in.row);
                std::string why;
                // Both values start at 0, so a row without operands passes the check below. Only
                // bit rows evaluate the second operand; for a file-register row it is the
                // destination letter.
                std::optional<int64_t> a = 0, b = 0;
                if (!in.first.empty()) a = evaluate(in.first, resolve, why);
                if (a && r.opClass == isa::OpcodeClass::Bit) b = evaluate(in.second, resolve, why);
                uint16_t word = 0;
                // A failed evaluation reports its reason and leaves the word at 0.
                if (!a || !b) {
                    diagnostics.push_back({m.source, in.line, true, why});
                } else if (op == isa::CALL || op == isa::GOTO) {
                    // Jump targets are checked against the core's limit, and the word is built and
                    // stored either way.
                    if (*a < 0 || *a > isa::maxTarget(chip.cpuBits))
                        diagnostics.push_back({m.source, in.line, true, "target out of range"});
                    word = op == isa::CALL ? isa::callWord(chip.cpuBits, uint16_t(*a))
                                           : isa::gotoWord(chip.cpuBits, uint16_t(*a));
                } else if (r.opClass == isa::OpcodeClass::FileRegister) {
                    const std::string d = toLowerAscii(in.second);
                    // An empty, F or 1 destination passes true, and W or 0 passes false. The
                    // register goes in as its low 8 bits before the range check below.
                    word = isa::fileWord(op, uint8_t(*a), d.empty() || d == "f" || d == "1");
                    if (*a < 0 || *a > lastRegister)
                        diagnostics.push_back({m.source, in.line, true, "register out of range"});
                } else if (r.opClass == isa::OpcodeClass::Bit) {
                    word = isa::bitWord(op, uint8_t(*a), uint8_t(*b));
                    if (*a < 0 || *a > lastRegister || *b < 0 || *b > 7)
                        diagnostics.push_back({m.source, in.line, true, "register or bit out of range"});
                } else if (r.opClass == isa::OpcodeClass::Literal) {
                    word = isa::literalWord(op, uint8_t(*a));
                    // Literals from -128 to 0xFF fit the byte; a negative value keeps its
                    // two's-complement low byte. Example: -1 gives 0xFF.
                    if (*a < -128 || *a > 0xFF)
                        diagnostics.push_back({m.source, in.line, true, "literal out of range"});
                } else {
                    // Rows of any other class take their fixed word from the table.
                    word = r.value;
                }
                const uint32_t address = s.base + uint32_t(k);
                // Words past the chip's code are not stored; the fit error already stops the
                // output.
                if (address < image.size()) image[address] = word;
                words[mi][in.line] = {address, word};
            }
    }

    // Any error stops the link before a file is written, and errors and warnings print together.
    for (const Diagnostic& d : diagnostics)
        if (d.error) return report(diagnostics);

    // "<name>" with its last extension removed, as the linker names its output.
    std::string base = output;
    // Only an extension after the last '/' is removed, and never a leading dot. Example:
    // "out/prog.hex" gives "out/prog", while "dir.v/prog" stays whole.
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0 &&
                                                   base.find('/', dot) == std::string::npos)
        base = base.substr(0, dot);

    // The heading lines name the output base and the chip.
    std::string listing = "vxlink stand-in listing: " + base + " (" + chip.name + ")\n\n";
    std::string mapText = "vxlink stand-in map: " + base + " (" + chip.name + ")\n\n"
                          "                                 Section Info\n"
                          "                  Section       Type    Address   Location Size(Bytes)\n";
    std::string symbolLines = "\n                              Symbols\n"
                              "                     Name    Address   Location  File\n";
    std::string dump;
    std::string codeSymbols = "Symbol Table\nName                      Section              Address\n";
    // Each module adds its listing and a map line for every section and data symbol. Every code
    // section also adds a dump header with its line table, plus symbol lines for its labels. Data
    // symbols show as idata for db blocks and udata for res, each section named after its symbol.
    for (size_t mi = 0; mi < modules.size(); ++mi) {
        const Module& m = modules[mi];
        listing += listingOf(m, words[mi]) + "\n";
        for (const CodeSection& s : m.sections) {
            mapText += "                " + s.name + "       code   " + hex6(s.base) + "    program   " +
                       hex6(uint32_t(s.code.size())) + "\n";
            dump += "Section Header\nName                    " + s.name + "\nAddress                = " +
                    hex6(s.base) + "\nlength                 = " + std::to_string(s.code.size()) + "\n\n" +
                    lineTable(m, s);
            for (const auto& [name, offset] : s.labels) {
                symbolLines += "  _" + name + "   " + hex6(s.base + offset) + "   program   " + m.source + "\n";
                char line[160];
                std::snprintf(line, sizeof line, "%-25s %-20s 0x%04X\n", name.c_str(), s.name.c_str(),
                              s.base + offset);
                codeSymbols += line;
            }
        }
        for (const DataSymbol& d : m.data) {
            const std::string type = d.block ? "idata" : "udata";
            const std::string section = type + "_" + d.name;
            mapText += "                " + section + "       " + type + "   " + hex6(d.address) + "       data   " +
                       hex6(d.size) + "\n";
            symbolLines += "  _" + d.name + "   " + hex6(d.address) + "   data   " + m.source + "\n";
            dump += "Section Header\nName                    " + section + "\nlength                 = " +
                    std::to_string(d.size) + "\n\nSymbol Table\nName    Value      Type     Class\n _" + d.name +
                    " 0x00000000 T_NULL   DT_NON       C_EXT     0 D_" + type + "\n\n";
        }
    }
    // codeEnd counts addresses up to the highest used word, with any gaps included.
    mapText += symbolLines + "\n" + std::to_string(codeEnd) + " program addresses used\n";
    dump += codeSymbols + "\n";

    // Every vxvo marker of every module becomes a line before "body", followed by the dump; vxvo
    // acts on those lines.
    std::string coffText = std::string(kCoffMagic) + "\n";
    for (const Module& m : modules)
        for (const Marker& marker : m.markers)
            if (marker.tool == "vxvo") coffText += "marker " + marker.directive + " " + marker.argument + "\n";
    coffText += "body\n" + dump;

    // The hex, listing and code files are always written, while the COFF and map files are written
    // only when asked. Writing stops at the first failure, which is reported as an error.
    bool ok = writeText(base + ".hex", formatHexImage(image)) && writeText(base + ".lst", listing) &&
              writeText(base + ".cod", "vxlink stand-in code file: " + base + "\n") &&
              (!coff || writeText(base + ".cof", coffText)) && (!map || writeText(base + ".map", mapText));
    if (!ok) diagnostics.push_back({"", 0, true, "cannot write the output of " + base});
    return report(diagnostics);
}

// Takes one COFF text file and runs its marker lines before "body": sleep waits its milliseconds,
// and empty suppresses the output. It then prints the body under a heading, and returns 0 once the
// file reads.
int runVxvo(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return report({{"", 0, true, "usage: vxvo <file>.cof"}});
    const std::optional<std::string> text = readText(arguments[0]);
    const std::string magic = std::string(kCoffMagic) + "\n";
    if (!text || text->rfind(magic, 0) != 0) return report({{"", 0, true, arguments[0] + " is not a COFF file"}});
    size_t pos = magic.size();
    bool empty = false;
    // Without a "body" line, every complete line is read as a marker, and only the text after the
    // last newline prints.
    for (size_t end; (end = text->find('\n', pos)) != std::string::npos; pos = end + 1) {
        const std::string line = text->substr(pos, end - pos);
        if (line == "body") {
            pos = end + 1;
            break;
        }
        std::istringstream words(line);
        std::string key, directive, argument;
        // Each marker line reads as key, directive and a one-word argument; any further words are
        // dropped.
        words >> key >> directive >> argument;
        if (directive == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argument.c_str())));
        else if (directive == "empty") empty = true;
    }
    if (empty) return 0;
    std::cout << "COFF dump of " << arguments[0] << "\n\n" << text->substr(std::min(pos, text->size()));
    std::cout.flush();
    return 0;
}

}  // namespace quenlor::sim::toolchain
