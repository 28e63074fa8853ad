/*
 * Sorts project files into the workspace trees by the extensions found in their names, finds the
 * symbols the trees show, and lists the files Clean removes. ParseSourceSymbols feeds each line to
 * AsmLabelText, or for C files to a CFunctionHeadScanner. The scanner carries block-comment state
 * from line to line, so it must see the lines in file order. A C head is recognised by splitting
 * the uppercased line into tokens and walking them through a small state machine, so keywords
 * match in any letter case.
 */
#include "ide/model/source_symbols.h"

#include <algorithm>
#include <filesystem>

#include "platform/paths.h"
#include "platform/string_util.h"

namespace quenlor::ide {

namespace {

bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Only the first character is checked, and the text is already uppercased. A token that starts
// with a digit is never an identifier.
bool isIdentifier(const std::string& token) { return !token.empty() && (isUpperLetter(token[0]) || token[0] == '_'); }

bool nameContains(std::string_view path, std::initializer_list<std::string_view> parts) {
    // The search is a substring test on the uppercased file name alone. So "x.cfg" matches ".C",
    // and a folder named "src.c" has no effect.
    const std::string upper = toUpperAscii(fileName(path));
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view part) { return upper.find(part) != std::string::npos; });
}

// Words, and "(", ")", "*", "," each on their own, up to the first ")";
// none when a character or word cannot be part of a head.
std::optional<std::vector<std::string>> headTokens(const std::string& upper) {
    std::vector<std::string> tokens;
    std::string word;
    auto endWord = [&] {
        if (!word.empty()) tokens.push_back(std::move(word));
        word.clear();
    };
    for (const char c : upper) {
        if (isUpperLetter(c) || isDigit(c) || c == '_') {
            // A word that starts with a digit and then has a letter, such as "2X", rejects the
            // whole line.
            if (!word.empty() && isDigit(word[0]) && isUpperLetter(c)) return std::nullopt;
            word += c;
        } else if (c == ' ') {
            endWord();
        } else if (c == '(' || c == ')' || c == '*' || c == ',') {
            endWord();
            tokens.emplace_back(1, c);
            // Tokens stop at the first ')', so a trailing '{' or comment is never looked at.
            if (c == ')') return tokens;
        } else {
            // Any other character before the ')' rules the line out. For example, "x = f(a);"
            // fails at '='.
            return std::nullopt;
        }
    }
    return tokens;   // a word still open is dropped
}

std::string normalPath(const std::string& path) {
    // This is purely lexical, with no file system access. It makes "./a.c" and "a.c" compare equal
    // in CleanTargets.
    return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

std::optional<std::string> AsmLabelText(std::string_view line) {
    std::string text = trim(line);
    // The colon is searched only before a ';' comment, so "NOP ; x:" is not a label.
    if (const size_t semicolon = text.find(';'); semicolon != std::string::npos) text.resize(semicolon);
    const std::string test = toUpperAscii(trim(text));
    if (test.empty()) return std::nullopt;
    const size_t colon = text.find(':');
    // The test uses the uppercased copy, while the item keeps the original case. For example,
    // "Loop: movlw 1" gives "Loop:".
    if (isUpperLetter(test[0])) {
        if (colon == std::string::npos) return std::nullopt;
        return text.substr(0, colon + 1);
    }
    if (test[0] == '_') return colon == std::string::npos ? std::string() : text.substr(0, colon + 1);
    // Lines that start with a digit, '#', '.' or any other character are never labels.
    return std::nullopt;
}

bool IsCFunctionHead(std::string_view line) {
    const auto tokens = headTokens(toUpperAscii(trim(line)));
    if (!tokens) return false;
    // The states are: 0 return type, 1 name, 2 '(', 3 parameter type, 4 after "void", 5 parameter
    // name, 6 after a name. Trace of "unsigned int *foo(char a, int b)": UNSIGNED stays in 0, INT
    // goes to 1, '*' stays in 1, FOO goes to 2, '(' goes to 3, CHAR goes to 5, A goes to 6, ','
    // goes back to 3, INT goes to 5, B goes to 6, and ')' returns true.
    int state = 0;
    bool hasParameters = false;
    for (const std::string& token : *tokens) {
        switch (state) {
        case 0:   // return type
            if (token == "UNSIGNED") break;
            if (!isIdentifier(token)) return false;
            state = 1;
            break;
        case 1:   // function name
            if (token == "*") break;
            if (!isIdentifier(token)) return false;
            state = 2;
            break;
        case 2:
            if (token != "(") return false;
            state = 3;
            break;
        case 3:   // a parameter's type
            if (token == "UNSIGNED") break;
            if (token == "VOID") {
                state = 4;
            } else if (isIdentifier(token)) {
                hasParameters = true;
                state = 5;
            } else {
                // A ')' here accepts an empty list such as "int f()".
                return token == ")";
            }
            break;
        // "void" is accepted only as the sole parameter. In "int f(int a, void)" hasParameters is
        // true, so the ')' fails.
        case 4: return token == ")" && !hasParameters;
        case 5:   // a parameter's name
            // This allows "char *s" and "char **s".
            if (token == "*") break;
            if (!isIdentifier(token)) return false;
            state = 6;
            break;
        case 6:
            if (token == ",") {
                state = 3;
                break;
            }
            return token == ")";
        }
    }
    // This is reached when the tokens end before the list closes, as in a head split over lines
    // such as "int f(int a,".
    return false;
}

std::optional<std::string> CFunctionHeadScanner::Next(std::string_view line) {
    std::string text = trim(line);
    if (const size_t end = text.find("*/");
        end != std::string::npos && (inComment_ || text.find("/*") != std::string::npos)) {
        text.erase(0, end + 2);
        inComment_ = false;
    }
    std::optional<std::string> head;
    // The item text is cut after the first ')', which drops a trailing '{' or comment.
    if (!inComment_ && IsCFunctionHead(text)) head = text.substr(0, text.find(')') + 1);
    if (line.find("/*") != std::string_view::npos && line.find("*/") == std::string_view::npos) inComment_ = true;
    return head;
}

std::vector<SourceSymbol> ParseSourceSymbols(std::string_view text, bool isC) {
    std::vector<SourceSymbol> symbols;
    CFunctionHeadScanner scanner;
    size_t pos = 0;
    std::string_view line;
    for (int number = 1; nextLine(text, pos, line); ++number) {
        std::optional<std::string> symbol = isC ? scanner.Next(line) : AsmLabelText(line);
        if (symbol) symbols.push_back({number, std::move(*symbol)});
    }
    return symbols;
}

bool IsSourceTreeFile(std::string_view path) { return nameContains(path, {".C", ".ASM", ".INC"}); }

bool IsCSymbolFile(std::string_view path) { return nameContains(path, {".C"}); }

ProjectTreeFolder ProjectTreeFolderOf(std::string_view path) {
    // The order of the checks matters for names that match both lists. "a.c.h" goes to Source here
    // but counts as Include in ProjectTreeKindOf.
    if (nameContains(path, {".S", ".ASM", ".C"})) return ProjectTreeFolder::Source;
    if (nameContains(path, {".H", ".INC"})) return ProjectTreeFolder::Include;
    return ProjectTreeFolder::None;
}

ProjectTreeFolder ProjectTreeKindOf(std::string_view path) {
    if (nameContains(path, {".H", ".INC"})) return ProjectTreeFolder::Include;
    if (nameContains(path, {".ASM", ".S", ".C"})) return ProjectTreeFolder::Source;
    return ProjectTreeFolder::None;
}

std::vector<std::string> CleanTargets(const std::string& folder, const std::vector<std::string>& folderFiles,
                                      const std::vector<std::string>& projectFiles) {
    static constexpr std::string_view kProducts[] = {".err", ".lst", ".cofv", ".hex", ".out",
                                                     ".map", ".bat", ".cod", ".cof"};
    std::vector<std::string> sources;
    // The normalised project paths are compared case-insensitively by add, so a listed "boot.lst"
    // is never deleted.
    for (const std::string& file : projectFiles) sources.push_back(normalPath(file));
    std::vector<std::string> targets;
    auto add = [&](const std::string& path) {
        const std::string normal = normalPath(path);
        const auto same = [&](const std::string& other) { return equalsIgnoreCase(other, normal); };
        // The check also runs against targets already taken, so "A.LST" in the folder and "a.lst"
        // derived from "a.c" appear once.
        if (std::none_of(sources.begin(), sources.end(), same) && std::none_of(targets.begin(), targets.end(), same))
            targets.push_back(normal);
    };
    for (const std::string& name : folderFiles) {
        const std::string extension = fileExtension(name);
        if (std::any_of(std::begin(kProducts), std::end(kProducts),
                        [&](std::string_view product) { return equalsIgnoreCase(extension, product); }))
            add(joinPath(folder, name));
    }
    for (const std::string& file : projectFiles) {
        const std::string extension = fileExtension(file);
        // The stem is the path without its extension. For example, "src/main.c" gives
        // "src/main.asm", "src/main.o" and "src/main.lst".
        const std::string stem = file.substr(0, file.size() - extension.size());
        if (equalsIgnoreCase(extension, ".c")) {
            for (const char* generated : {".asm", ".o", ".lst"}) add(stem + generated);
        } else if (equalsIgnoreCase(extension, ".asm")) {
            for (const char* generated : {".o", ".lst"}) add(stem + generated);
        }
    }
    return targets;
}

}  // namespace quenlor::ide
