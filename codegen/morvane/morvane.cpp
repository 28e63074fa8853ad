/*
 * Compiles one C project for one chip and passes the result to the programming-file writer.
 * _SetConfig makes a fresh CMorvane in theApp, so each configuration starts with an empty source
 * list and a zeroed image and configuration array. Compile reads the device and project files,
 * removes old outputs, writes a shell script that runs vxpicc in the project folder, runs it with
 * the tool folder first on the child's PATH, and reads the HEX file into m_image. GenerateVx then
 * loads the writer library and hands it the image, the configuration words and the MTP flag, so it
 * is only meaningful after a successful Compile.
 */
#include "codegen/morvane/morvane.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/file_io.h"
#include "platform/intel_hex.h"
#include "platform/paths.h"
#include "platform/private_profile.h"
#include "platform/process_runner.h"
#include "platform/simulation.h"
#include "platform/string_util.h"
#include "platform/text_encoding.h"
#include "codegen/lumaro/lumaro.h"

quenlor::morvane::CCompile* theApp = nullptr;

namespace quenlor::morvane {

namespace {

// A lone "/" is kept, because the loop stops at one character.
std::string withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

// Resumes searching after the inserted text, so a replacement is never searched again; for example
// "vxvx" with "vx" removed becomes "".
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// Narrows the profile reader's unsigned result to the signed fields it fills.
int32_t readInt(const std::string& path, const char* section, const char* key, uint32_t def) {
    return static_cast<int32_t>(profile::readInt(path, section, key, def));
}

}  // namespace

// Only the simulated root gets the "simulation" child; the real root is used as given, minus
// trailing slashes.
std::string ToolRoot(std::string_view root, bool simulated) {
    return simulated ? joinPath(root, "simulation") : withoutTrailingSlashes(root);
}

std::string WriterPath(std::string_view root, bool simulated) {
    return joinPath(ToolRoot(root, simulated), lumaro::kLibraryName);
}

CCompile::~CCompile() = default;

// Each field is overwritten here; the chip name and the device values are filled later by Compile.
void CMorvane::SetConfig(std::u16string root, std::u16string projectFolder, std::u16string projectFile) {
    m_root = withoutTrailingSlashes(utf16ToUtf8(root));
    // The stand-in tools only under the switch; the process's own PATH stays
    // as it is, the script gets the tool folder in its own environment.
    m_simulated = simulationRequested();
    // Resolved once per configuration, so QUENLOR_SIMULATE is read at _SetConfig time, not at
    // compile time.
    m_toolFolder = joinPath(ToolRoot(m_root, m_simulated), "picc_compiler/bin");
    m_projectFolder = withoutTrailingSlashes(utf16ToUtf8(projectFolder));
    m_projectFile = utf16ToUtf8(projectFile);
}

unsigned CMorvane::CpuBitCount() const {
    const std::string bits = trim(m_cpuBits);
    // Surrounding whitespace is ignored; "12", "8" or an empty value give 0, which Compile and
    // ReadHexImage treat as unusable.
    return bits == "14" ? 14 : bits == "16" ? 16 : 0;
}

bool CMorvane::ReadDeviceAndProject(const std::string& chip) {
    // Names with a folder part, such as "../QN14F02", are refused before any path is built.
    if (!isPlainFileName(chip)) return false;
    // Chip names reach us in either case, as they would on Windows.
    const std::string relative = "Device/" + chip + ".dev";
    std::string device = findPathCaseInsensitive(m_root, relative);
    // With no match, the plain path is used and every read below falls back to its default.
    if (device.empty()) device = joinPath(m_root, relative);
    m_romSize = readInt(device, "ROM", "Size", 0);
    m_cpuBits = profile::readString(device, "General", "CpuBit", "14");
    m_fsrFlag = readInt(device, "FSR", "flag", 0);
    m_bank1End = readInt(device, "BANK1", "End", 0);
    m_bankFlag = m_bank1End != 0;
    // A missing key reads as 255 and any non-zero value counts as set, so both a missing key and
    // "MTP=0x10" give --mtp=1.
    m_compileMtp = readInt(device, "Compile", "MTP", 255) != 0;
    m_series = readInt(device, "General", "Series", 0);
    m_interrupt = readInt(device, "General", "Interrupt", 0);
    m_mtpFlag = readInt(device, "MTP", "isMTP", 0) != 0;

    const int32_t files = readInt(m_projectFile, "File Count", "Count", 0);
    for (int32_t i = 0; i < files; ++i)
        m_sources.push_back(profile::readString(m_projectFile, "Project Files", "File" + std::to_string(i), ""));

    const unsigned bits = CpuBitCount();
    // Every word starts blank for the CPU width: 0xFFFF >> 2 = 0x3FFF for 14 bits, and 0xFFFF for
    // 16.
    m_configWords.fill(bits ? static_cast<uint16_t>(0xFFFFu >> (16 - bits)) : 0);
    const int32_t entries = readInt(m_projectFile, "Settings", "ConfigCount", 0);
    for (int32_t i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        // Only the low four bits select the word, so 0x2007 becomes 7, 8200 (0x2008) becomes 8 and
        // 0x13 becomes 3. A later entry for the same word overwrites an earlier one.
        const uint32_t word = profile::readInt(m_projectFile, "Settings", "ConfigAddress" + n, 0) & 0xF;
        const uint32_t value = profile::readInt(m_projectFile, "Settings", "ConfigBitValue" + n, 0);
        // Values wider than 16 bits are truncated, so 0x12345 becomes 0x2345.
        m_configWords[word] = static_cast<uint16_t>(value);
    }
    return true;
}

std::vector<std::string> CMorvane::CompilerArguments(const std::string& outputName) const {
    // The chip is lower-cased first, so "VX18M1620" loses every "vx" and becomes "18m1620".
    std::string chip = toLowerAscii(m_chipName);
    replaceAll(chip, "vx", "");
    std::vector<std::string> args = {
        "vxpicc",
        "--output=" + outputName + ".hex",
        "--model=" + m_cpuBits,
        "--size=" + std::to_string(m_romSize),
        "--chip=" + chip,
        "--fsr=" + std::to_string(m_fsrFlag),
        "--bank=" + std::to_string(m_bankFlag),
        "--mtp=" + std::to_string(m_compileMtp),
        "--series=" + std::to_string(m_series),
        "--interrupt=" + std::to_string(m_interrupt),
    };
    // Only a leading root prefix is stripped, which leaves a path relative to the project folder
    // the script changes into.
    const std::string rootPrefix = m_root + "/";
    for (const std::string& entry : m_sources) {
        std::string source = entry.starts_with(rootPrefix) ? entry.substr(rootPrefix.size()) : entry;
        source = toLowerAscii(source);
        // Matching is by substring on the lower-cased name, so any name containing ".c" or
        // ".vxlib" anywhere is passed; "defs.h" is dropped.
        if (source.find(".c") != std::string::npos || source.find(".vxlib") != std::string::npos)
            args.push_back(source);
    }
    return args;
}

std::string CMorvane::HexPath() const {
    // Every ".vxp" in the file name becomes ".hex", so "Blink.vxp" gives "Blink.hex" beside the
    // project file.
    std::string name = fileName(m_projectFile);
    replaceAll(name, ".vxp", ".hex");
    return joinPath(parentPath(m_projectFile), name);
}

void CMorvane::DeleteListings() const {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Links are neither followed into nor deleted through.
    for (fs::recursive_directory_iterator it(m_projectFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        // symlink_status does not follow links, so a link to a folder is neither entered nor
        // removed.
        if (ec || !fs::is_regular_file(status)) continue;
        if (endsWithIgnoreCase(it->path().filename().string(), ".lst")) fs::remove(it->path(), ec);
    }
}

bool CMorvane::ReadHexImage(const std::string& path, int32_t words) {
    const unsigned bits = CpuBitCount();
    // The word count must fit the 32768-word image, because the preset below writes two bytes per
    // word.
    if (bits == 0 || words < 0 || static_cast<uint32_t>(words) > kMaxRomWords) return false;
    const uint16_t blank = static_cast<uint16_t>(0xFFFFu >> (16 - bits));
    // Only the first `words` words are preset; bytes past them keep their earlier contents, which
    // are zero on a fresh object.
    for (size_t w = 0; w < static_cast<size_t>(words); ++w) {
        m_image[2 * w] = static_cast<uint8_t>(blank);
        m_image[2 * w + 1] = static_cast<uint8_t>(blank >> 8);
    }
    const std::optional<std::string> text = readFile(path);
    if (!text) return false;
    bool beyond = false;
    const intel_hex::ReadResult read =
        intel_hex::read(*text, [&](uint32_t address, const intel_hex::Record& record, size_t) {
            // Data past the image is refused, never folded onto low addresses.
            if (address > kImageBytes || record.data.size() > kImageBytes - address) {
                beyond = true;
                return false;
            }
            std::copy(record.data.begin(), record.data.end(), m_image.begin() + address);
            return true;
        });
    // Records copied before a failure stay in the image, but the result is false unless an end
    // record was reached.
    return !beyond && read.end == intel_hex::ReadEnd::EndRecord;
}

bool CMorvane::Compile(std::u16string outputName, std::u16string chip) {
    m_chipName = utf16ToUtf8(chip);
    const std::string output = utf16ToUtf8(outputName);
    if (!ReadDeviceAndProject(m_chipName)) return false;
    // The ROM size is checked here, before anything is deleted or run, so a bad device leaves the
    // project folder untouched.
    if (CpuBitCount() == 0 || m_romSize < 0 || static_cast<uint32_t>(m_romSize) > kMaxRomWords) return false;

    const std::string hex = HexPath();
    ::unlink(joinPath(m_projectFolder, "log.txt").c_str());
    DeleteListings();
    // An image left by an earlier run never passes for this one's.
    if (::unlink(hex.c_str()) != 0 && errno != ENOENT) return false;

    const std::vector<std::string> args = CompilerArguments(output);
    // Each argument is quoted separately, and the script exits if the folder cannot be entered.
    std::string script = "cd " + shellQuote(m_projectFolder) + " || exit 1\n";
    for (size_t i = 0; i < args.size(); ++i) script += (i ? " " : "") + shellQuote(args[i]);
    script += "\n";
    if (!writeFileAtomically(joinPath(m_projectFolder, kScriptName), script)) return false;

    ProcessRequest request;
    request.program = "/bin/sh";
    request.arguments = {kScriptName};
    request.workingDir = m_projectFolder;
    const char* path = std::getenv("PATH");
    // The PATH change goes only into the child's environment, which falls back to /usr/bin:/bin
    // when the caller's PATH is unset or empty.
    request.environment["PATH"] = m_toolFolder + ":" + (path && *path ? path : "/usr/bin:/bin");
    // The exit status is not examined; success is judged only by whether a complete HEX image can
    // be read.
    if (runProcess(request).end == ProcessResult::End::NotStarted) return false;
    return ReadHexImage(hex, m_romSize);
}

bool CMorvane::GenerateVx(std::u16string outputPath) {
    // The writer receives the chip name upper-cased, so a lower-case caller name such as "qn14f02"
    // reaches it as "QN14F02".
    m_chipName = toUpperAscii(m_chipName);
    const std::u16string device = utf8ToUtf16(joinPath(m_root, "DEV"));
    const std::u16string chip = utf8ToUtf16(m_chipName);
    const std::string writer = WriterPath(m_root, m_simulated);
    // Kept loaded once loaded: the writer's static data outlives the call.
    void* library = ::dlopen(writer.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) return false;
    bool written = false;
    // A missing symbol leaves `written` false, and the library is still closed.
    if (auto save = reinterpret_cast<lumaro::SaveHFileFunction>(::dlsym(library, lumaro::kSaveHFileSymbol)))
        written = save(device.c_str(), outputPath.c_str(), chip.c_str(), m_image.data(), m_configWords.data(),
                       m_mtpFlag);
    ::dlclose(library);
    return written;
}

}  // namespace quenlor::morvane

using quenlor::morvane::CMorvane;

extern "C" {

// The previous object is deleted and replaced, so no device values, sources or image carry over
// between configurations.
void _SetConfig(std::u16string root, std::u16string projectFolder, std::u16string projectFile) {
    delete theApp;
    theApp = new CMorvane;
    theApp->SetConfig(std::move(root), std::move(projectFolder), std::move(projectFile));
}

// Returns false while theApp is null, which is the case before the first _SetConfig and after
// _Close.
bool _Compile(std::u16string outputName, std::u16string chip) {
    return theApp && theApp->Compile(std::move(outputName), std::move(chip));
}

bool _GenerateVx(std::u16string outputPath) { return theApp && theApp->GenerateVx(std::move(outputPath)); }

// Nulling theApp after deleting it makes later calls fail instead of using a freed object.
void _Close() {
    delete theApp;
    theApp = nullptr;
}
}
