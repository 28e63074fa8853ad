// A check over the source tree of the programmer and of the platform layer:
// every text shown to the user (log line, message box, status text, step
// failure, reason of a failure) is either one of the project's own texts,
// taken by id from platform/own_texts.h in the UI language, or a text the
// design gives, kept word for word in the language the design gives it.
//
// What it looks at, after comments are taken out:
// - a literal inside the arguments of a call to a user-visible sink (below);
//   the first argument of a step failure is the step's key and is left out;
// - a literal in an inline two-language choice: a pickText call, or a
//   conditional on the language (isChinese, kLangChinese, 2052, zh,
//   chinese) choosing between literals;
// - an id in the project's own range (60000 on) declared in an enum outside
//   platform/own_texts.h.
// A literal counts when it holds words: a letter or any non-ASCII character
// once printf conversions and "0x" are taken out. Adjacent literals count as
// the one text they make. A literal that holds words must be a design text
// listed in kDesignTexts below.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "programmer/core/resource_texts.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHowToFix =
    "\n  A text the project adds: give it an id in platform/own_texts.h and both languages in "
    "platform/own_texts.cpp, and show ownText(id, langId, {args}) (or programmerText / a table's text(id)); "
    "a test checks that both languages are there."
    "\n  A text the design gives word for word (in its own language): add it to kDesignTexts in "
    "programmer/core/tests/user_texts_source_test.cpp.";

// Calls whose arguments reach the user.
const std::set<std::string> kSinks = {
    "LogLine",  "PrintText",  "PrintTimedLine",    "say",  "messageBox", "MessageBox",    "SetStatusPane",
    "FailStep", "StepFailed", "StepFailedLeaving", "Fail", "fail",       "decodeFailure", "ReportRefusal",
    "refuse",   "logStep",
};
// Sinks whose first argument is a step's key, not a text.
const std::set<std::string> kStepKeyFirst = {"FailStep", "StepFailed"};

// Texts the design gives, word for word, that the code shows from a literal
// (an inline pair of the design, or a fixed text in one language).
const std::set<std::string> kDesignTexts = {
    // Captions and prompts of the main window and its dialogs.
    "关于 ", "About ", "页号", "Page", "地址", "Address", "警告", "Warning", "就绪", "ready", "等待", "wait",
    "编辑数据", "Edit Data", "请确认是否擦除芯片", "Please confirm whether to erase the chip", "提示", "Tip", "Tips",
    "将重置数据和设置，是否继续", "Are you sure to replace the code and options with default settings?",
    "Doc/使用手册.pdf", "Doc/Manual.pdf", "VX-Programmer",
    // Settings pages.
    "范围：0x0000-0x1FFF", "Range：0x0000-0x1FFF", " 芯片烧录设置", " chip burn settings", "确定", "OK", "取消",
    "Cancel", "设置", "Settings", "芯片型号选择", "Select the chip model", "启动地址:0x", "Startup address:0x",
    "起始地址:", "Start Address:", "类型选择", "Type selection", "范围：0x00000000-0xFFFFFFFF",
    "Range：0x00000000-0xFFFFFFFF", "封装", "Package", "U_ID格式不正确", "The format of U_ID is not correct",
    "U_ID已设置但未设置密码，其他用户可以修改任意的U_ID，请确认",
    "U_ID has been set but password not，other users can change U_ID at will.Please confirm",
    "roll code is not equal 16!",
    // Operations of the families.
    "加载代码", "Load CODE", "开始下载...", "Start downloading...", "下载完成", "Download finished", "完成", "End",
    "失败", "Failed", "通讯方式:SWD", "Communication mode:SWD", "通讯方式:JTAG", "Communication mode:JTAG",
    "开始擦除", "Start Erase", "擦除成功", "Erase Success", "开始烧录", "Start Download", "烧录成功",
    "Download Success", "开始校验", "Start Verify", "校验成功", "Verify Success", "启动", "StartUp", "开始测试",
    "Start Test", "测试完成", "Test End", "5.0V", "3.3V", "SendCmd(CMD_GET_VERSION) fail!\r\n", "程序代码溢出, 大小为0x%04X 字节！",
    "滚码下载标志取消，如需下载滚码，请重新设置", "CFileException:", "ReadCode", "File Size > 0x%X",
    "代码区域重叠，请修改文件起始地址", "多文件加载失败", "烧录地址:0x%08x", "bootloader CRC检验失败", "读取CP_ID失败",
    "CP_ID Error!", "CODE BlankCheck Fail! ", "Unknown exception",
    // The Flash family (English or Chinese in both windows) and the OTP and MTP settings.
    "Save ", " fail. ", " fail.", "SetOnlineMode Fail!", "SetParameterForOnLine Fail!", "%s set fail!", "SWD",
    "JTAG", "MCU RunInstruct Fail!", "Power down failed.", "Power on failed.",
    "MemoryWriteData[0x%04x:0x%02x] Fail!", "Erase CODE Fail!", "Erase CODE%d Fail!", "Erase EEPROM%d Fail!",
    "Erase OPTION0 Fail!", "Erase OPTION1 Fail!", "CODE BlankCheck Fail!", "EEPROM BlankCheck Fail!", "读EEPROM失败!",
    "OPTION BlankCheck Fail!", "写EEPROM失败!", "CODE Verify Fail!", "EEPROM校验失败，地址0x%04X, 写数据0x%02X, 读数据0x%02X",
    "Verify OPTION fail, Address = 0x%04X.", "Read OPTION fail.", "Write OPTION0 Fail!", "Program SN/ID Fail!",
    "Verify SN/ID Fail!", "Power downing, please wait...", "Power on please...", "MCU运行独立指令失败!",
    "FlashReadModeSet Fail!", "Erase OPTION Fail!", "CRC16 = 0x%04X", "SN_DATA[HEX]:", "ID_DATA[HEX]:",
    "CHIP_ID[HEX]:", "CODE    CRC: 0x%.4X", "芯片ISP使能已打开。", "Erase EEPROM Fail!", "文件超出EEPROM大小", "步长不能为0",
    "格式错误，请输入十六进制", "请确保新密码在范围 0 ~ 1FFF内", "请确保旧密码在范围 0 ~ 1FFF内",
    // The firmware check and update.
    "请将下位机退出固件更新状态", "Please exit the lower computer from the firmware update state",
    "固件版本不匹配，请更新固件。当前固件：",
    "The firmware version does not match, please update the firmware\xE3\x80\x82" "current firmware version\xEF\xBC\x9A",
    "软件不支持当前硬件设备,请使用TZ-Programmer V1.0.5.4或更早版本进行此操作",
    "The software does not support current hardware devices, please use TZ-Programmer V1.0.5.4 or earlier to do so",
    "当前下位机不处于固件更新状态，请按照旧版本操作方式进入固件更新模式，操作步骤参照帮助文档",
    "Currently, the lower computer is not in the firmware update state, Please follow the old version operation "
    "method to enter firmware update mode, and refer to the help documentation for the operation procedure",
    "无法识别的固件", "Unrecognized firmware", "update指令发送失败", "update command failed",
    "进入bootloader update失败", "Failed to enter bootloader update", "校验失败", "Verify error",
    "状态初始化中，等待固件下载...", "Status initialization, waiting for firmware to download...",
    "固件文件开始下载中", "The firmware file is starting to download",
};

struct Finding {
    std::string where;
    std::string what;
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The source with comments blanked out (line ends kept), literals untouched.
std::string withoutComments(const std::string& s) {
    std::string out = s;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < s.size() && s[j] != c && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
            i = j + 1;
        } else if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') out[i++] = ' ';
        } else if (s.compare(i, 2, "/*") == 0) {
            const size_t end = std::min(s.find("*/", i + 2), s.size() - 2) + 2;
            for (; i < end; ++i)
                if (out[i] != '\n') out[i] = ' ';
        } else {
            ++i;
        }
    }
    return out;
}

// The end of the literal that starts at `at` (a '"'), past its closing quote.
size_t literalEnd(const std::string& s, size_t at) {
    size_t j = at + 1;
    while (j < s.size() && s[j] != '"') j += s[j] == '\\' ? 2 : 1;
    return j + 1;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string unescape(std::string_view body) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const char e = body[++i];
        if (e == 'n') out += '\n';
        else if (e == 'r') out += '\r';
        else if (e == 't') out += '\t';
        else if (e == 'x') {
            int value = 0;
            while (i + 1 < body.size() && hexValue(body[i + 1]) >= 0) value = value * 16 + hexValue(body[++i]);
            out += static_cast<char>(value);
        } else {
            out += e;
        }
    }
    return out;
}

// The texts of the literals in `code`, adjacent literals joined.
std::vector<std::string> literalTexts(const std::string& code) {
    std::vector<std::string> texts;
    bool joining = false;
    for (size_t i = 0; i < code.size();) {
        const char c = code[i];
        if (c == '\'') {
            i = std::min(code.find('\'', i + (code[i + 1] == '\\' ? 3 : 2)), code.size()) + 1;
            joining = false;
        } else if (c == '"') {
            const size_t end = literalEnd(code, i);
            std::string text = unescape(std::string_view(code).substr(i + 1, end - i - 2));
            if (joining) texts.back() += text;
            else texts.push_back(std::move(text));
            joining = true;
            i = end;
        } else {
            if (!std::isspace(static_cast<unsigned char>(c))) joining = false;
            ++i;
        }
    }
    return texts;
}

bool holdsWords(const std::string& text) {
    static const std::regex kConversions(R"(%[-+ #0-9.]*(hh|h|ll|l|z)?[a-zA-Z]|0x)");
    const std::string rest = std::regex_replace(text, kConversions, "");
    return std::any_of(rest.begin(), rest.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
    });
}

// The argument text of the call whose '(' is at `open`, and the offset of
// its first top-level comma (npos: one argument).
std::string callArguments(const std::string& code, size_t open, size_t& firstComma) {
    firstComma = std::string::npos;
    int depth = 0;
    for (size_t i = open; i < code.size();) {
        const char c = code[i];
        if (c == '"') {
            i = literalEnd(code, i);
            continue;
        }
        if (c == '\'') {
            i = std::min(code.find('\'', i + (code[i + 1] == '\\' ? 3 : 2)), code.size()) + 1;
            continue;
        }
        if (c == '(' || c == '{' || c == '[') ++depth;
        if (c == ')' || c == '}' || c == ']') {
            if (--depth == 0) return code.substr(open + 1, i - open - 1);
        }
        if (c == ',' && depth == 1 && firstComma == std::string::npos) firstComma = i - open - 1;
        ++i;
    }
    return {};
}

size_t lineOf(const std::string& code, size_t at) {
    return static_cast<size_t>(std::count(code.begin(), code.begin() + static_cast<long>(at), '\n')) + 1;
}

class SourceCheck {
public:
    explicit SourceCheck(fs::path root) : root_(std::move(root)) {}

    void scan(const fs::path& file) {
        const std::string relative = fs::relative(file, root_).generic_string();
        const std::string code = withoutComments(readText(file));
        checkSinks(relative, code);
        checkChoices(relative, code);
        if (relative != "platform/own_texts.h") checkOwnIds(relative, code);
    }

    const std::vector<Finding>& findings() const { return findings_; }
    // The design texts the scanned code shows.
    const std::set<std::string>& usedDesignTexts() const { return used_; }

private:
    void report(const std::string& file, const std::string& code, size_t at, const std::string& what) {
        Finding finding{file + ":" + std::to_string(lineOf(code, at)), what};
        // A pair inside a sink is seen by both rules: told once.
        if (!seen_.insert(finding.where + finding.what).second) return;
        findings_.push_back(std::move(finding));
    }

    void checkLiterals(const std::string& file, const std::string& code, size_t at, const std::string& args,
                       const std::string& role) {
        for (const std::string& text : literalTexts(args)) {
            if (!holdsWords(text)) continue;
            if (kDesignTexts.count(text)) used_.insert(text);
            else report(file, code, at, role + " shows \"" + text + "\"");
        }
    }

    // Each call `name(` outside literals, by the offset of its name.
    static std::vector<size_t> callsOf(const std::string& code, const std::string& name) {
        std::vector<size_t> calls;
        for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_')) continue;
            size_t open = at + name.size();
            while (open < code.size() && std::isspace(static_cast<unsigned char>(code[open]))) ++open;
            if (open < code.size() && code[open] == '(') calls.push_back(at);
        }
        return calls;
    }

    static size_t openParen(const std::string& code, size_t at) { return code.find('(', at); }

    void checkSinks(const std::string& file, const std::string& code) {
        for (const std::string& name : kSinks) {
            for (size_t at : callsOf(code, name)) {
                size_t firstComma = 0;
                std::string args = callArguments(code, openParen(code, at), firstComma);
                if (kStepKeyFirst.count(name))
                    args = firstComma == std::string::npos ? std::string() : args.substr(firstComma + 1);
                checkLiterals(file, code, at, args, "a call to " + name);
            }
        }
    }

    // Skips blanks from `i`; then, when literals follow, returns past them.
    static size_t pastLiterals(const std::string& code, size_t i) {
        const auto blanks = [&](size_t k) {
            while (k < code.size() && std::isspace(static_cast<unsigned char>(code[k]))) ++k;
            return k;
        };
        i = blanks(i);
        if (i >= code.size() || code[i] != '"') return std::string::npos;
        while (i < code.size() && code[i] == '"') i = blanks(literalEnd(code, i));
        return i;
    }

    void checkChoices(const std::string& file, const std::string& code) {
        for (size_t at : callsOf(code, "pickText")) {
            size_t comma = 0;
            checkLiterals(file, code, at, callArguments(code, openParen(code, at), comma),
                          "an inline two-language pickText");
        }
        static const std::regex kLanguageTest(R"(isChinese\s*\(|kLangChinese|\b2052\b|\bzh\b|\bchinese\b)");
        for (size_t at = 0; at < code.size(); ++at) {
            if (code[at] == '"') {
                at = literalEnd(code, at) - 1;
                continue;
            }
            if (code[at] != '?') continue;
            const size_t colon = pastLiterals(code, at + 1);
            if (colon == std::string::npos || colon >= code.size() || code[colon] != ':') continue;
            const size_t end = pastLiterals(code, colon + 1);
            if (end == std::string::npos) continue;
            const size_t from = at > 80 ? at - 80 : 0;
            std::string before = code.substr(from, at - from);
            const size_t cut = before.find_last_of(";{}");
            if (cut != std::string::npos) before.erase(0, cut + 1);
            if (!std::regex_search(before, kLanguageTest)) continue;
            checkLiterals(file, code, at, code.substr(at, end - at), "an inline two-language choice");
        }
    }

    void checkOwnIds(const std::string& file, const std::string& code) {
        static const std::regex kOwnId(R"(\s*([A-Za-z_]\w*)\s*=\s*6\d{4}\s*,.*)");
        size_t start = 0;
        while (start < code.size()) {
            size_t end = code.find('\n', start);
            if (end == std::string::npos) end = code.size();
            const std::string line = code.substr(start, end - start);
            std::smatch m;
            if (std::regex_match(line, m, kOwnId))
                report(file, code, start,
                       "the text id " + m[1].str() +
                           " lies in the project's own range (60000 on): move its entry into the table of "
                           "platform/own_texts.h/.cpp");
            start = end + 1;
        }
    }

    fs::path root_;
    std::vector<Finding> findings_;
    std::set<std::string> seen_;
    std::set<std::string> used_;
};

std::vector<fs::path> sourceFiles(const fs::path& root) {
    std::vector<fs::path> files;
    for (const char* area : {"programmer", "platform"}) {
        for (auto it = fs::recursive_directory_iterator(root / area); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = it->path().filename().string();
            if (it->is_directory() && (name == "tests" || name == "testing" || name == "fuzz")) {
                it.disable_recursion_pending();
                continue;
            }
            const std::string ext = it->path().extension().string();
            if (it->is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<Finding> checkText(const std::string& name, const std::string& source) {
    const fs::path dir = fs::temp_directory_path() / ("user_texts_check_" + std::to_string(::getpid()));
    fs::create_directories(dir / "programmer");
    { std::ofstream(dir / "programmer" / name) << source; }
    SourceCheck check(dir);
    check.scan(dir / "programmer" / name);
    fs::remove_all(dir);
    return check.findings();
}

}  // namespace

TEST(UserTexts, EveryShownTextIsTheProjectsByIdOrTheDesigns) {
    const fs::path root = QUENLOR_SOURCE_ROOT;
    SourceCheck check(root);
    const std::vector<fs::path> files = sourceFiles(root);
    ASSERT_GT(files.size(), 100u) << "the source tree was not found at " << root;
    for (const fs::path& file : files) check.scan(file);
    std::string report;
    for (const Finding& f : check.findings()) report += "\n" + f.where + ": " + f.what;
    EXPECT_TRUE(check.findings().empty()) << report << kHowToFix;
    // A design text the code no longer shows leaves the list, so the list
    // cannot let a text through that nothing checked.
    for (const std::string& text : kDesignTexts)
        EXPECT_TRUE(check.usedDesignTexts().count(text)) << "kDesignTexts lists \"" << text << "\", which no code shows";
}

// The check itself: what it flags and what it lets pass.
TEST(UserTexts, TheCheckFlagsShownLiteralsAndOwnIdsOutsideTheTable) {
    struct Case {
        const char* what;
        const char* source;
        size_t findings;
    } cases[] = {
        {"a log line", R"(LogLine("Cannot open " + path);)", 1},
        {"a message box over lines", "uiServices().messageBox(this,\n  QString::fromUtf8(\"坏\"), {}, 0);", 1},
        {"an inline pair", R"(x = pickText(lang, "好", "good");)", 2},
        {"a language choice", R"(why = (isChinese(lang) ? "坏" : "bad") + path;)", 2},
        {"an own id outside the table", "enum {\n    IDS_NEW = 60107,\n};", 1},
        {"joined literals", R"(LogLine("Cannot " "open");)", 1},
        {"a step key", R"(FailStep("program", ownText(IDS_X, lang));)", 0},
        {"a design text", R"(LogLine(pickText(lang, "下载完成", "Download finished"));)", 0},
        {"numbers and separators", R"(LogLine(hexText("0x%08X", a) + ": " + path);)", 0},
        {"a comment", "// LogLine(\"Cannot open\");\nLogLine(text);", 0},
        {"a choice of no language", R"(t = ok ? "5.0V" : "3.3V";)", 0},
    };
    for (const Case& c : cases) {
        const std::vector<Finding> found = checkText("case.cpp", c.source);
        std::string seen;
        for (const Finding& f : found) seen += "\n" + f.where + ": " + f.what;
        EXPECT_EQ(found.size(), c.findings) << c.what << seen;
    }
}

// The design's string table holds no id of the project's own range, so a
// text the project adds cannot hide among the design's texts.
TEST(UserTexts, TheDesignsStringTableHoldsNoOwnText) {
    for (const quenlor::TextPair& pair : quenlor::programmerTexts().pairs())
        EXPECT_LT(pair.id, quenlor::kOwnTextFirst) << pair.english << " belongs in platform/own_texts.cpp";
}
