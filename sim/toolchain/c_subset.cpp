/*
 * Compiles a small C subset, made of char and int globals and functions without parameters, into
 * code words, a listing, a function table and marker records. Each source is lexed and parsed on
 * its own by FileParser, so globals, function bodies and marker comments from all files are
 * gathered before anything is laid out. compileProgram then gives globals consecutive data
 * addresses and stops if `result.ok()` reports false. Otherwise CodeGenerator emits a start-up
 * stub and each function through Emitter, which keeps the listing in step with the code and
 * patches CALL words once every function address is known.
 */
#include "sim/toolchain/c_subset.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "isa/opcode_table.h"
#include "platform/string_util.h"

namespace quenlor::sim::toolchain {
namespace {

using isa::Opcode;

// One lexed token. `value` is filled only for Number tokens, including character constants, and
// `line` is the source line where the token starts; every token list ends with one End token.
struct Token {
    enum Kind { Identifier, Number, Punct, End } kind = End;
    std::string text;
    int64_t value = 0;
    int line = 0;
};

// One parsed statement: `name` is the variable or called function, `value` the assigned constant,
// and `body` holds a Block's statements or a Loop's single body statement.
struct Stmt {
    enum Kind { Assign, Increment, Call, Return, Loop, Block, Empty } kind = Empty;
    std::string name;
    int64_t value = 0;
    int line = 0;
    int endLine = 0;  // loops: the line of the closing brace
    std::vector<Stmt> body;
};

// `fileIndex` is the file's position in the sources vector, which Emitter::marker uses to quote
// source text; `endLine` is the line of the closing brace, where the final RETURN is marked.
struct ParsedFunction {
    std::string name;
    std::string file;
    size_t fileIndex = 0;
    int line = 0;
    int endLine = 0;
    std::vector<Stmt> body;
};

// Lexes the whole file in the constructor, then parses by recursive descent over `tokens_`; errors
// go into the shared result and parsing resumes after recover().
class FileParser {
public:
    FileParser(const SourceFile& source, size_t index, CompileResult& result)
        : source_(source), index_(index), result_(result) {
        lex();
    }

    // Each top-level call consumes at least one token, so the loop always reaches End;
    // `declaredFunctions` maps prototype names to their lines.
    void parse(std::vector<ParsedFunction>& functions, std::vector<Global>& globals,
               std::map<std::string, int>& declaredFunctions) {
        while (peek().kind != Token::End) topLevel(functions, globals, declaredFunctions);
    }

private:
    // The `true` flag marks the diagnostic as an error, which stops compileProgram before code
    // generation.
    void error(int line, const std::string& text) { result_.diagnostics.push_back({source_.name, line, true, text}); }

    // Comments hold the markers; preprocessor lines are skipped whole.
    void lex() {
        const std::string& s = source_.text;
        int line = 1;
        // A '#' starts a skipped preprocessor line only when blanks alone precede it on that line;
        // anywhere else it is an unexpected character.
        bool lineStart = true;
        for (size_t i = 0; i < s.size();) {
            const char c = s[i];
            if (c == '\n') {
                ++line, ++i, lineStart = true;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++i;
                continue;
            }
            if (lineStart && c == '#') {
                while (i < s.size() && s[i] != '\n') ++i;
                continue;
            }
            lineStart = false;
            if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
                const size_t end = s.find('\n', i);
                // The body excludes the slashes and the newline, and `i` stops on the newline so
                // the line counter still advances on the next pass.
                comment(s.substr(i + 2, (end == std::string::npos ? s.size() : end) - i - 2), line);
                i = end == std::string::npos ? s.size() : end;
                continue;
            }
            if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
                const size_t end = s.find("*/", i + 2);
                const std::string body = s.substr(i + 2, (end == std::string::npos ? s.size() : end) - i - 2);
                comment(body, line);
                // Newlines inside the block are counted so later tokens keep their true lines; a
                // marker in a block comment gets the comment's starting line, and an unterminated
                // comment runs to the end of the text.
                for (char b : body) line += b == '\n';
                i = end == std::string::npos ? s.size() : end + 2;
                continue;
            }
            Token t;
            t.line = line;
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                size_t j = i;
                while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
                t.kind = Token::Identifier;
                t.text = s.substr(i, j - i);
                i = j;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                size_t j = i;
                while (j < s.size() && std::isalnum(static_cast<unsigned char>(s[j]))) ++j;
                t.kind = Token::Number;
                t.text = s.substr(i, j - i);
                if (!number(t.text, t.value)) error(line, "bad number \"" + t.text + "\"");
                i = j;
            } else if (c == '\'') {
                t.kind = Token::Number;
                // Only one plain character between quotes is accepted, giving its byte value ('A'
                // gives 65); escapes such as '\n' are reported as unsupported.
                if (i + 2 < s.size() && s[i + 1] != '\\' && s[i + 2] == '\'') {
                    t.value = static_cast<unsigned char>(s[i + 1]);
                    i += 3;
                } else {
                    error(line, "unsupported character constant");
                    ++i;
                }
            } else if (c == '+' && i + 1 < s.size() && s[i + 1] == '+') {
                t.kind = Token::Punct;
                t.text = "++";
                i += 2;
            } else if (std::string_view("{}();=,-").find(c) != std::string_view::npos) {
                t.kind = Token::Punct;
                t.text = std::string(1, c);
                ++i;
            } else {
                error(line, std::string("unexpected character '") + c + "'");
                ++i;
                // Unexpected characters produce no token, so parsing continues as if they were
                // absent.
                continue;
            }
            tokens_.push_back(std::move(t));
        }
        // The End token carries the last line so errors at end of file point there.
        Token end;
        end.line = line;
        tokens_.push_back(end);
    }

    // Decimal, or hex after "0x"/"0X"; a digit at or above the base fails, so "0x1F" gives 31
    // while "1F" is rejected, and "0x" alone (length 2) is read as decimal.
    static bool number(const std::string& text, int64_t& value) {
        int base = 10;
        size_t i = 0;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) base = 16, i = 2;
        value = 0;
        for (; i < text.size(); ++i) {
            const int d = hexDigitValue(text[i]);
            // The guard tests the value before multiplying, so the largest value accepted in hex
            // is 0xFFFFFFF × 16 + 15 = 0xFFFFFFFF.
            if (d < 0 || d >= base || value > 0xFFFFFFF) return false;
            value = value * base + d;
        }
        return true;
    }

    // A comment whose trimmed text starts with "vxpicc:" becomes a Marker holding the first word
    // after the tag and the trimmed remainder; "// vxpicc: stop here now" gives "stop" and "here
    // now", and a single word gives an empty remainder.
    void comment(std::string_view body, int line) {
        body = trimView(body);
        constexpr std::string_view kTag = "vxpicc:";
        if (body.substr(0, kTag.size()) != kTag) return;
        const std::string rest = trim(body.substr(kTag.size()));
        const size_t blank = rest.find(' ');
        Marker m{source_.name, line, rest.substr(0, blank), blank == std::string::npos ? "" : trim(rest.substr(blank))};
        result_.markers.push_back(std::move(m));
    }

    // Reads past the end clamp to the End token, which lex() always appends, so `tokens_` is never
    // empty.
    const Token& peek(size_t ahead = 0) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
    Token next() {
        Token t = peek();
        // The position never moves past End, so repeated next() calls at the end keep returning
        // End.
        if (pos_ < tokens_.size() - 1) ++pos_;
        return t;
    }
    bool accept(const char* punct) {
        if (peek().kind == Token::Punct && peek().text == punct) return ++pos_, true;
        return false;
    }
    bool isPunct(const char* punct, size_t ahead = 0) const {
        return peek(ahead).kind == Token::Punct && peek(ahead).text == punct;
    }
    bool expect(const char* punct) {
        if (accept(punct)) return true;
        error(peek().line, std::string("expected '") + punct + "'");
        return false;
    }
    // Skips to the end of the statement or declaration in error.
    void recover() {
        // Stops in front of a '}' at depth 0 so the enclosing block can close; otherwise it
        // consumes up to a ';' at depth 0 or through the brace that closes a block opened during
        // recovery.
        int depth = 0;
        while (peek().kind != Token::End) {
            if (isPunct("{")) ++depth;
            if (isPunct("}")) {
                if (depth == 0) return;
                if (--depth == 0) {
                    next();
                    return;
                }
            }
            if (isPunct(";") && depth == 0) {
                next();
                return;
            }
            next();
        }
    }

    // Accepts only an optionally negated number literal; on failure it reports an error, returns
    // nullopt and leaves the bad token in place.
    std::optional<int64_t> constant() {
        const bool negative = accept("-");
        if (peek().kind != Token::Number) {
            error(peek().line, "expected a constant");
            return std::nullopt;
        }
        const int64_t v = next().value;
        return negative ? -v : v;
    }

    // `size` is in bytes; 0 means no char, int, signed or unsigned word was seen.
    struct Type {
        bool isVoid = false;
        bool isUnsigned = false;
        unsigned size = 0;
    };
    // Type words in any order; false when there are none.
    bool typeWords(Type& type, bool& isExtern) {
        bool any = false;
        for (;;) {
            const Token& t = peek();
            if (t.kind != Token::Identifier) break;
            // These qualifiers are accepted and ignored.
            if (t.text == "static" || t.text == "volatile" || t.text == "const") {
            } else if (t.text == "extern") {
                isExtern = true;
            } else if (t.text == "unsigned") {
                // signed and unsigned default to 2 bytes unless char already set 1, and char
                // always sets 1, so both "unsigned char" and "char unsigned" give an unsigned
                // 1-byte type.
                type.isUnsigned = true, type.size = type.size ? type.size : 2;
            } else if (t.text == "signed") {
                type.size = type.size ? type.size : 2;
            } else if (t.text == "char") {
                type.size = 1;
            } else if (t.text == "int") {
                type.size = type.size == 1 ? 1 : 2;
            } else if (t.text == "void") {
                type.isVoid = true;
            } else {
                break;
            }
            any = true;
            next();
        }
        return any;
    }

    // Parses one function definition, one prototype, or one comma-separated list of variables
    // sharing the leading type words.
    void topLevel(std::vector<ParsedFunction>& functions, std::vector<Global>& globals,
                  std::map<std::string, int>& declaredFunctions) {
        Type type;
        bool isExtern = false;
        const int line = peek().line;
        if (!typeWords(type, isExtern)) {
            error(line, "expected a declaration");
            next();
            recover();
            return;
        }
        if (peek().kind != Token::Identifier) {
            error(peek().line, "expected a name");
            recover();
            return;
        }
        std::string name = next().text;
        if (accept("(")) {
            // Both "()" and "(void)" are accepted; anything else before ')' rejects the function
            // with two errors.
            if (peek().kind == Token::Identifier && peek().text == "void") next();
            if (!expect(")")) {
                error(line, "functions take no parameters");
                recover();
                return;
            }
            if (accept(";")) {
                declaredFunctions.emplace(name, line);
                return;
            }
            if (!isPunct("{")) {
                error(peek().line, "expected a function body");
                recover();
                return;
            }
            // The body is parsed as a Block so its endLine is the line of the function's closing
            // brace.
            ParsedFunction f{name, source_.name, index_, line, 0, {}};
            Stmt block = statement();
            f.body = std::move(block.body);
            f.endLine = block.endLine;
            functions.push_back(std::move(f));
            return;
        }
        for (;;) {
            // A void or sizeless variable is reported for each name, but the rest of the list is
            // still parsed.
            if (type.isVoid || type.size == 0) {
                error(line, "a variable must be char or int");
            } else if (!isExtern) {
                Global g;
                g.name = name;
                g.file = source_.name;
                g.size = type.size;
                g.isUnsigned = type.isUnsigned;
                // If the initializer fails to parse, `init` stays empty and the variable is
                // handled like one without an initializer.
                if (accept("=")) g.init = constant();
                globals.push_back(std::move(g));
            }
            if (!accept(",")) break;
            if (peek().kind != Token::Identifier) {
                error(peek().line, "expected a name");
                recover();
                return;
            }
            name = next().text;
        }
        if (!expect(";")) recover();
    }

    // Error paths return an Empty statement so the generator emits nothing for it.
    Stmt statement() {
        Stmt s;
        s.line = peek().line;
        if (accept("{")) {
            s.kind = Stmt::Block;
            while (!isPunct("}") && peek().kind != Token::End) s.body.push_back(statement());
            // The line is taken before '}' is consumed, so it is the brace's line, or the End
            // token's line if the brace is missing.
            s.endLine = peek().line;
            expect("}");
            return s;
        }
        if (accept(";")) return s;
        const Token t = peek();
        if (t.kind == Token::Identifier && t.text == "return") {
            next();
            s.kind = Stmt::Return;
            if (!expect(";")) recover();
            return s;
        }
        if (t.kind == Token::Identifier && (t.text == "while" || t.text == "for")) {
            next();
            bool endless = expect("(");
            // Only while with a nonzero constant, as in while(1) or while(-2), or for(;;) is
            // accepted; while(0) is rejected.
            if (t.text == "while") {
                const std::optional<int64_t> v = constant();
                endless = endless && v && *v != 0;
            } else {
                endless = endless && expect(";") && expect(";");
            }
            if (!expect(")") || !endless) {
                error(s.line, "only endless loops are supported");
                recover();
                return s;
            }
            s.kind = Stmt::Loop;
            Stmt body = statement();
            // A loop whose body is not a block ends on its own line.
            s.endLine = body.kind == Stmt::Block ? body.endLine : s.line;
            s.body.push_back(std::move(body));
            return s;
        }
        if (accept("++") && peek().kind == Token::Identifier) {
            s.kind = Stmt::Increment;
            s.name = next().text;
            if (!expect(";")) recover();
            return s;
        }
        // Identifier statements are "x = constant;", "x++;" or "f();".
        if (t.kind == Token::Identifier) {
            s.name = next().text;
            if (accept("=")) {
                s.kind = Stmt::Assign;
                const std::optional<int64_t> v = constant();
                if (!v) {
                    recover();
                    // A bad constant drops the whole assignment rather than keeping a partial one.
                    return Stmt{};
                }
                s.value = *v;
            } else if (accept("++")) {
                s.kind = Stmt::Increment;
            } else if (accept("(") && expect(")")) {
                s.kind = Stmt::Call;
            } else {
                error(s.line, "unsupported statement");
                recover();
                return Stmt{};
            }
            if (!expect(";")) recover();
            return s;
        }
        error(s.line, "unsupported statement");
        next();
        recover();
        return Stmt{};
    }

    const SourceFile& source_;
    size_t index_;
    CompileResult& result_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

// Emits code words with their listing lines and resolves calls at the end.
class Emitter {
public:
    // Each source is split into lines once so markers can quote the source text of a line.
    Emitter(const std::vector<SourceFile>& sources, const CompileOptions& options, CompileResult& result)
        : sources_(sources), options_(options), result_(result) {
        for (const SourceFile& s : sources) lines_.push_back(splitLines(s.text));
    }

    // The next code address is the number of words emitted so far, cut to 16 bits.
    uint16_t here() const { return static_cast<uint16_t>(result_.code.size()); }

    // Label lines carry no address or word columns and map to no code word.
    void label(const std::string& name) { listingLine("", "                 " + name + ":"); }

    // The next word belongs to this source line.
    void marker(size_t file, int line) {
        const std::vector<std::string>& text = lines_[file];
        // A line outside the file gives an empty quote instead of failing.
        const std::string code = line >= 1 && size_t(line) <= text.size() ? trim(text[line - 1]) : std::string();
        // Names in lower case, as the debugger matches them against its
        // lower-cased project paths.
        pendingMarker_ = "        ;" + toLowerAscii(sources_[file].name) + ": " + std::to_string(line) + ": " + code;
    }

    // A waiting marker is printed just before the first word it belongs to; if two markers arrive
    // with no word between them, only the later one is printed.
    void emit(uint16_t word, const std::string& text) {
        if (!pendingMarker_.empty()) {
            listingLine("", pendingMarker_);
            pendingMarker_.clear();
        }
        char columns[32];
        // Address and word as four hex digits each; address 5 holding 0x3000 gives "0005  3000"
        // and the padding that follows.
        std::snprintf(columns, sizeof columns, "%04X  %04X        ", here() & 0xFFFF, word);
        result_.code.push_back(word);
        listingLine(columns, text);
    }

    // Emits a placeholder word 0 and records its address so resolveCalls can patch it once every
    // function address is known.
    void call(const std::string& name, const std::string& file, int line) {
        calls_.push_back({here(), name, file, line});
        emit(0, "CALL   _" + name);
    }

    // Unknown names report an error and keep the placeholder 0; known ones get the CALL word for
    // the current CPU width, and the listing is patched to match.
    void resolveCalls(const std::map<std::string, uint16_t>& addresses) {
        for (const PendingCall& c : calls_) {
            const auto it = addresses.find(c.name);
            if (it == addresses.end()) {
                result_.diagnostics.push_back({c.file, c.line, true, "undefined function \"" + c.name + "\""});
                continue;
            }
            result_.code[c.at] = isa::callWord(options_.cpuBits, it->second);
            patchListing(c.at, result_.code[c.at]);
        }
    }

    // Copies the listing lines into the result, so it must run after resolveCalls or the patched
    // words would be missing.
    void finishListing() {
        for (const std::string& line : listing_) result_.listing += line + "\n";
    }

private:
    struct PendingCall {
        uint16_t at;
        std::string name, file;
        int line;
    };

    // Listing numbers are 1-based and right-aligned in 7 columns; because emit() pushes the word
    // first, here() - 1 is that word's address, which is mapped to this listing line.
    void listingLine(const std::string& columns, const std::string& text) {
        char number[16];
        std::snprintf(number, sizeof number, "%7zu ", listing_.size() + 1);
        if (!columns.empty()) wordLines_[here() - 1] = listing_.size();
        listing_.push_back(std::string(number) + (columns.empty() ? "" : columns) + text);
    }

    void patchListing(uint16_t at, uint16_t word) {
        std::string& line = listing_[wordLines_.at(at)];
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", word);
        // Offset 14 is the 8 characters of "%7zu " plus the 6 of the address and its two spaces,
        // which is where the word column starts.
        line.replace(14, 4, hex);
    }

    const std::vector<SourceFile>& sources_;
    const CompileOptions& options_;
    CompileResult& result_;
    std::vector<std::vector<std::string>> lines_;
    std::vector<std::string> listing_;
    // Maps a code address to the index of its listing line, for patchListing.
    std::map<uint16_t, size_t> wordLines_;
    std::vector<PendingCall> calls_;
    // Empty while no marker is waiting.
    std::string pendingMarker_;
};

// Formats a byte for the listing, e.g. 10 gives "0xA".
std::string hexByte(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// Lays out the start-up stub and then every function in parse order, translating statements to
// code words through `out_`; the globals must already have their addresses.
class CodeGenerator {
public:
    CodeGenerator(const std::vector<SourceFile>& sources, const CompileOptions& options, CompileResult& result)
        : options_(options), result_(result), out_(sources, options, result) {}

    void run(const std::vector<ParsedFunction>& functions) {
        // Points into `result_.globals`, which run() does not resize, so the pointers stay valid.
        for (const Global& g : result_.globals) globals_[g.name] = &g;
        std::map<std::string, uint16_t> addresses;

        // Start-up: the runtime options, then main, then a halt loop.
        out_.label("__main");
        result_.functions.push_back({"__main", "", out_.here()});
        for (const Global& g : result_.globals) {
            if (g.init && options_.runtimeInit) {
                for (unsigned b = 0; b < g.size; ++b) {
                    // Bytes are written low first; an int at address A with init 0x1234 gives
                    // MOVLW 0x34, MOVWF A, MOVLW 0x12, MOVWF A+1, and -1 gives 0xFF twice.
                    const uint8_t byte = static_cast<uint8_t>(static_cast<uint64_t>(*g.init) >> (8 * b));
                    out_.emit(isa::literalWord(isa::MOVLW, byte), "MOVLW  " + hexByte(byte));
                    out_.emit(isa::fileWord(isa::MOVWF, uint8_t(g.address + b)), "MOVWF  _" + g.name + plus(b));
                }
            } else if (!g.init && options_.runtimeClear) {
                for (unsigned b = 0; b < g.size; ++b)
                    out_.emit(isa::fileWord(isa::CLRF, uint8_t(g.address + b)), "CLRF   _" + g.name + plus(b));
            }
        }
        out_.call("main", "", 0);
        const uint16_t halt = out_.here();
        // A GOTO to its own address, so execution spins here once main returns.
        out_.emit(isa::gotoWord(options_.cpuBits, halt), "GOTO   $");

        for (const ParsedFunction& f : functions) {
            // The first definition wins; later ones emit no code and report an error.
            if (addresses.count(f.name)) {
                result_.diagnostics.push_back({f.file, f.line, true, "function \"" + f.name + "\" defined twice"});
                continue;
            }
            out_.label("_" + f.name);
            addresses[f.name] = out_.here();
            result_.functions.push_back({f.name, f.file, out_.here()});
            for (const Stmt& s : f.body) statement(s, f);
            // The closing RETURN is tied to the closing-brace line of the function.
            out_.marker(f.fileIndex, f.endLine);
            out_.emit(isa::kReturnWord, "RETURN");
        }
        out_.resolveCalls(addresses);
        out_.finishListing();
        // The limit is the smaller of the ROM size and the highest jump target plus one; the check
        // runs after generation, so the code is still produced.
        const uint32_t limit = std::min<uint32_t>(options_.romWords, uint32_t(isa::maxTarget(options_.cpuBits)) + 1);
        if (result_.code.size() > limit)
            result_.diagnostics.push_back({"", 0, true,
                                           "program of " + std::to_string(result_.code.size()) +
                                               " words does not fit in " + std::to_string(limit)});
    }

private:
    // Offset suffix for the listing: byte 0 gets none, byte 1 gets "+1".
    static std::string plus(unsigned b) { return b ? "+" + std::to_string(b) : ""; }

    // Only globals are looked up, as the language has no locals.
    const Global* variable(const Stmt& s, const ParsedFunction& f) {
        const auto it = globals_.find(s.name);
        if (it != globals_.end()) return it->second;
        result_.diagnostics.push_back({f.file, s.line, true, "undefined identifier \"" + s.name + "\""});
        return nullptr;
    }

    void statement(const Stmt& s, const ParsedFunction& f) {
        switch (s.kind) {
            case Stmt::Empty:
                return;
            case Stmt::Block:
                for (const Stmt& inner : s.body) statement(inner, f);
                return;
            case Stmt::Assign: {
                const Global* g = variable(s, f);
                if (!g) return;
                out_.marker(f.fileIndex, s.line);
                for (unsigned b = 0; b < g->size; ++b) {
                    // The constant is cut to the variable's size, so assigning 300 (0x12C) to a
                    // char stores 0x2C.
                    const uint8_t byte = static_cast<uint8_t>(static_cast<uint64_t>(s.value) >> (8 * b));
                    out_.emit(isa::literalWord(isa::MOVLW, byte), "MOVLW  " + hexByte(byte));
                    out_.emit(isa::fileWord(isa::MOVWF, uint8_t(g->address + b)), "MOVWF  _" + g->name + plus(b));
                }
                return;
            }
            case Stmt::Increment: {
                const Global* g = variable(s, f);
                if (!g) return;
                out_.marker(f.fileIndex, s.line);
                out_.emit(isa::fileWord(isa::INCF, g->address), "INCF   _" + g->name + ", F");
                // For an int, BTFSC STATUS, Z skips the high-byte increment unless the low byte
                // wrapped to zero: 0x00FF becomes 0x0100.
                if (g->size == 2) {
                    out_.emit(isa::bitWord(isa::BTFSC, isa::kStatusRegister, isa::kZeroBit), "BTFSC  STATUS, Z");
                    out_.emit(isa::fileWord(isa::INCF, uint8_t(g->address + 1)), "INCF   _" + g->name + "+1, F");
                }
                return;
            }
            case Stmt::Call:
                out_.marker(f.fileIndex, s.line);
                out_.call(s.name, f.file, s.line);
                return;
            case Stmt::Return:
                out_.marker(f.fileIndex, s.line);
                out_.emit(isa::kReturnWord, "RETURN");
                return;
            case Stmt::Loop: {
                // `head` is the address of the first body word; the jump back is marked with the
                // loop's own line.
                const uint16_t head = out_.here();
                for (const Stmt& inner : s.body) statement(inner, f);
                out_.marker(f.fileIndex, s.line);
                char target[16];
                std::snprintf(target, sizeof target, "0x%X", head);
                out_.emit(isa::gotoWord(options_.cpuBits, head), std::string("GOTO   ") + target);
                return;
            }
        }
    }

    const CompileOptions& options_;
    CompileResult& result_;
    Emitter out_;
    std::map<std::string, const Global*> globals_;
};

}  // namespace

// Gives "a.c:12: (ERROR) text", or "vxpicc: ..." when the diagnostic has no file.
std::string Diagnostic::format() const {
    const std::string where = file.empty() ? std::string("vxpicc") : file + ":" + std::to_string(line);
    return where + ": " + (error ? "(ERROR) " : "(WARNING) ") + text;
}

// Every file is parsed before any address is assigned, so calls and globals may refer to
// definitions in later files.
CompileResult compileProgram(const std::vector<SourceFile>& sources, const CompileOptions& options) {
    CompileResult result;
    std::vector<ParsedFunction> functions;
    std::map<std::string, int> declared;
    for (size_t i = 0; i < sources.size(); ++i)
        FileParser(sources[i], i, result).parse(functions, result.globals, declared);

    std::set<std::string> names;
    // Addresses follow declaration order across files; a char then an int take the first three
    // data bytes, the int in the second and third.
    unsigned next = kFirstDataAddress;
    for (Global& g : result.globals) {
        if (!names.insert(g.name).second) {
            result.diagnostics.push_back({g.file, 0, true, "variable \"" + g.name + "\" defined twice"});
            continue;
        }
        if (next + g.size - 1 > kLastDataAddress) {
            result.diagnostics.push_back({g.file, 0, true, "no data memory left for \"" + g.name + "\""});
            continue;
        }
        g.address = static_cast<uint8_t>(next);
        next += g.size;
    }
    // Any error from parsing or layout stops here, before code generation.
    if (!result.ok()) return result;
    CodeGenerator(sources, options, result).run(functions);
    return result;
}

}  // namespace quenlor::sim::toolchain
