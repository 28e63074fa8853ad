/*
 * Drives a C compile from command-line arguments. It parses the options, then reads each named .c
 * source; a .vxlib argument reads the .c file beside it instead. It compiles them with
 * compileProgram and applies the markers the compiler returns. It then writes fixed-name log files
 * in the current folder and, on success, a hex image, listing, map and symbol file named after
 * --output. Option problems are entered as error diagnostics before any file is read, and the
 * result.ok() check before compiling decides whether compileProgram runs. The exit code is 0 when
 * result.ok() still holds after the markers are applied.
 */
#include "sim/toolchain/vxpicc.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/intel_hex.h"
#include "platform/string_util.h"
#include "sim/toolchain/asm_tools.h"
#include "sim/toolchain/c_subset.h"

namespace quenlor::sim::toolchain {
namespace {

// The parsed command line. Every option problem is kept as a message in problems rather than
// stopping the parse, so all of them are reported together.
struct Options {
    // An empty value never passes parse, because "" does not end with ".hex".
    std::string output;   // "<base>.hex"
    // Only 14 or 16 is accepted after parsing; it becomes CompileOptions::cpuBits.
    unsigned model = 14;
    // The program space in words; it is both the compiler's romWords and the denominator of the
    // summary's program percentage.
    uint32_t size = 1024;
    // Only echoed into log.txt.
    std::string chip;
    int series = 0;
    // Set only by the exact arguments "--RUNTIME=init" and "--RUNTIME=clear"; any other --RUNTIME
    // value is an unknown option.
    bool init = false, clear = false;
    // Every argument not starting with "--", in command-line order.
    std::vector<std::string> files;
    std::vector<std::string> problems;
};

// Case-sensitive; callers lowercase the text first when the case should not matter.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Only '/' counts as a folder separator, so a dot in a folder name is kept: "a.b/out" stays
// "a.b/out", while "a/b.hex" gives "a/b".
std::string withoutExtension(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? name : name.substr(0, dot);
}

// Parses a base-10 long. A bad value is recorded against the option's name, but strtol's partial
// result is still returned: "12x" yields 12 plus a problem.
long number(const std::string& text, std::vector<std::string>& problems, const std::string& option) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The empty check is needed because strtol leaves end at the terminating NUL for "", which
    // would otherwise pass.
    if (text.empty() || *end) problems.push_back("bad value for " + option + ": \"" + text + "\"");
    return v;
}

// Splits each argument at its first '='. For example "--size=2048" gives key "--size" and value
// "2048", and an argument with no '=' gets an empty value. A repeated option keeps its last value.
// The cross-option checks run after the loop, so they see the final values.
Options parse(const std::vector<std::string>& arguments) {
    Options o;
    for (const std::string& a : arguments) {
        const size_t eq = a.find('=');
        const std::string key = a.substr(0, eq), value = eq == std::string::npos ? "" : a.substr(eq + 1);
        // A prefix test: anything not starting with "--" is a source file, even when it contains
        // '='.
        if (a.rfind("--", 0) != 0) o.files.push_back(a);
        else if (key == "--output") o.output = value;
        else if (key == "--model") o.model = static_cast<unsigned>(number(value, o.problems, key));
        else if (key == "--size") o.size = static_cast<uint32_t>(number(value, o.problems, key));
        else if (key == "--chip") o.chip = value;
        else if (key == "--series") o.series = static_cast<int>(number(value, o.problems, key));
        else if (key == "--fsr" || key == "--bank" || key == "--mtp" || key == "--interrupt")
            number(value, o.problems, key);
        else if (a == "--RUNTIME=init") o.init = true;
        else if (a == "--RUNTIME=clear") o.clear = true;
        else o.problems.push_back("unknown option \"" + a + "\"");
    }
    // Checked after the loop, so only the last --model given counts.
    if (o.model != 14 && o.model != 16) o.problems.push_back("model must be 14 or 16");
    // The output name is lowercased first, so "OUT.HEX" is accepted.
    if (!endsWith(toLowerAscii(o.output), ".hex")) o.problems.push_back("--output must name a .hex file");
    if (o.files.empty()) o.problems.push_back("no source files");
    return o;
}

// Truncates and writes bytes unchanged. The result is false when the file could not be opened or
// written, because the stream's failbit is then set.
bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

// Lists each function as a line: its name with a leading "_" except for "__main", a six-digit hex
// address, and its file, or "startup" when the file is empty. Then it lists each global with a
// four-digit hex address, and ends with the count of code words. snprintf cuts any line longer
// than the 160-byte buffer.
std::string mapText(const std::string& base, const CompileResult& r) {
    std::string text = "vxpicc stand-in link map: " + base + "\n\nCode\n";
    char line[160];
    for (const Function& f : r.functions) {
        std::snprintf(line, sizeof line, "                    %-12s code   0x%06X    program     extern %s\n",
                      (f.name == "__main" ? f.name : "_" + f.name).c_str(), f.address,
                      f.file.empty() ? "startup" : f.file.c_str());
        text += line;
    }
    text += "\nSymbol Table\n";
    for (const Global& g : r.globals) {
        std::snprintf(line, sizeof line, "_%-23s BANK0        %04X\n", g.name.c_str(), g.address);
        text += line;
    }
    std::snprintf(line, sizeof line, "\n%zu program addresses used\n", r.code.size());
    return text + line;
}

// Writes one bracketed record per global. The type letters are "u" when unsigned, followed by "c"
// for a 1-byte global and "i" otherwise. For example, an unsigned 2-byte x gives "[v _x 0 ui 0 0 0
// 2 0 ]".
std::string sdbText(const CompileResult& r) {
    std::string text;
    for (const Global& g : r.globals) {
        const std::string letters = std::string(g.isUnsigned ? "u" : "") + (g.size == 1 ? "c" : "i");
        text += "[v _" + g.name + " 0 " + letters + " 0 0 0 " + std::to_string(g.size) + " 0 ]\n";
    }
    return text;
}

// Data use is the sum of all global sizes, measured against the inclusive span
// kFirstDataAddress..kLastDataAddress. The program percentage is 0 when --size is 0, which avoids
// dividing by zero. For example, 256 words of 1024 prints "100h (  256) of   400h words   (
// 25.0%)".
std::string summary(const CompileResult& r, const Options& o) {
    unsigned data = 0;
    for (const Global& g : r.globals) data += g.size;
    char text[256];
    std::snprintf(text, sizeof text,
                  "Memory Summary:\n"
                  "    Program space        used   %zXh ( %5zu) of %5Xh words   (%5.1f%%)\n"
                  "    Data space           used   %Xh ( %5u) of    %Xh bytes   (%5.1f%%)\n",
                  r.code.size(), r.code.size(), o.size, o.size ? 100.0 * double(r.code.size()) / o.size : 0.0, data,
                  data, unsigned(kLastDataAddress - kFirstDataAddress + 1),
                  100.0 * data / (kLastDataAddress - kFirstDataAddress + 1));
    // The text is at most 255 characters; snprintf cuts anything longer.
    return text;
}

}  // namespace

int runVxpicc(const std::vector<std::string>& arguments) {
    const Options o = parse(arguments);
    CompileResult result;
    std::vector<SourceFile> sources;
    std::vector<std::string> libraries;   // bases of the .vxlib arguments
    // These diagnostics carry no file and are errors, so they reach x.err and stderr like compiler
    // errors.
    for (const std::string& p : o.problems) result.diagnostics.push_back({"", 0, true, p});
    for (const std::string& file : o.files) {
        // Lowercased only for the extension tests; the original spelling is kept for opening the
        // file.
        const std::string lower = toLowerAscii(file);
        std::string source = file;
        // For example, "lib/m.vxlib" records the base "lib/m" and reads "lib/m.c".
        if (endsWith(lower, ".vxlib")) {
            // The IDE deciphers a library next to its container before the run.
            libraries.push_back(withoutExtension(file));
            source = withoutExtension(file) + ".c";
        } else if (!endsWith(lower, ".c")) {
            // The argument is skipped but the loop goes on, so every bad argument gets its own
            // diagnostic.
            result.diagnostics.push_back({file, 0, true, "not a C source or library"});
            continue;
        }
        std::ifstream in(source, std::ios::binary);
        if (!in) {
            // Names the path actually tried, which for a library is the .c file beside it.
            result.diagnostics.push_back({source, 0, true, "cannot open the file"});
            continue;
        }
        std::ostringstream text;
        text << in.rdbuf();
        // The source keeps the path that was read, not the argument.
        sources.push_back({source, text.str()});
    }

    CompileOptions options;
    options.cpuBits = o.model;
    options.romWords = o.size;
    options.runtimeInit = o.init;
    options.runtimeClear = o.clear;
    // compileProgram replaces the whole result, so it runs only when nothing has gone wrong so
    // far.
    if (result.ok()) {
        result = compileProgram(sources, options);
    }

    // Cleared only by a "no-image" marker; it suppresses the .hex file alone.
    bool image = true;
    // Markers are applied in order after compiling. "sleep" waits for its argument in
    // milliseconds, and atol makes a non-number 0. "crash" aborts before any output file is
    // written. "error" and "warning" add diagnostics at the marker's file and line. Other
    // directives are ignored.
    for (const Marker& m : result.markers) {
        if (m.directive == "sleep")
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(m.argument.c_str())));
        else if (m.directive == "crash") std::abort();
        else if (m.directive == "no-image") image = false;
        else if (m.directive == "error")
            result.diagnostics.push_back({m.file, m.line, true, m.argument.empty() ? "error marker" : m.argument});
        else if (m.directive == "warning")
            result.diagnostics.push_back({m.file, m.line, false, m.argument.empty() ? "warning marker" : m.argument});
    }

    std::string diagnostics;
    for (const Diagnostic& d : result.diagnostics) diagnostics += d.format() + "\n";
    // Taken after the markers, so an error marker fails the run even when the compile succeeded.
    const bool ok = result.ok();
    // For example, "build/App.HEX" gives base "build/App"; the "out.hex" fallback only names files
    // on a run that already failed.
    const std::string base = withoutExtension(o.output.empty() ? std::string("out.hex") : o.output);
    // The fixed-name logs are written on every run that gets this far, so x.err is empty on a
    // clean compile.
    writeText("x.err", diagnostics);
    // The memory summary is appended only on success.
    writeText("log.txt", "vxpicc stand-in: chip " + o.chip + ", model " + std::to_string(o.model) + "\n" + diagnostics +
                             (ok ? summary(result, o) : std::string()));
    writeText("sdcc.out", "vxpicc stand-in: " + std::to_string(sources.size()) + " source file(s)\n");
    writeText("gplink.out", "vxpicc stand-in: " + std::to_string(result.code.size()) + " word(s)\n");
    // Writes four placeholder files beside each library's base, one per listed extension.
    for (const std::string& lib : libraries)
        for (const char* ext : {".as", ".lst", ".pre", ".p1"}) writeText(lib + ext, "; vxpicc stand-in temporary\n");
    if (ok) {
        // The image is formatHexImage of the code words, and it is skipped when a marker asked for
        // no image.
        if (image) writeText(base + ".hex", formatHexImage(result.code));
        writeText(base + ".lst", "vxpicc stand-in listing: " + base + "\n\n" + result.listing);
        writeText(base + ".map", mapText(base, result));
        writeText(base + ".sdb", sdbText(result));
    } else {
        // On failure the diagnostics also go to stderr, and none of the base-named files are
        // written.
        std::cerr << diagnostics;
    }
    return ok ? 0 : 1;
}

}  // namespace quenlor::sim::toolchain
