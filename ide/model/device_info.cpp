/*
 * Reads a chip's description from its device file into CDeviceInfo and passes its option words to
 * and from the option plug-in. ReadDeviceFile fills a fresh record from the INI keys and sizes the
 * register groups from their counts. It then fills the groups from the "$REGISTER_GROUPn" blocks
 * of the same text, loads the chip-information block for MTP chips and may write a per-user copy
 * of the file. The record replaces *this only when every step succeeds. The three option-word
 * functions work on optionWordCount, optionAddresses and optionValues after a read.
 */
#include "ide/model/device_info.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <type_traits>

#include "ide/model/model_host.h"
#include "ide/model/model_util.h"
#include "platform/file_io.h"
#include "platform/ini_document.h"
#include "platform/paths.h"
#include "platform/string_util.h"
#include "platform/text_encoding.h"

namespace quenlor::ide {
namespace {

// Hexadecimal text with or without "0x"; reading stops at the first other
// character, as the device files were always read.
uint32_t parseHexText(std::string_view text) {
    const std::string s = trim(text);
    return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
}

// Decimal field of a register line; text that is not a number reads as 0.
int32_t parseDecimalField(std::string_view text) {
    // Reading stops at the first non-digit, so "12abc" gives 12; callers that cast to uint8_t keep
    // only the low byte, so 300 becomes 44.
    return static_cast<int32_t>(std::strtol(std::string(text).c_str(), nullptr, 10));
}

std::optional<SfrInfo> parseRegisterLine(std::string_view line) {
    const auto f = splitBlanks(line);
    // The fields are name, bank, width, bit count, hex address, flag and value; a line with fewer
    // than seven is passed over by the caller.
    if (f.size() < 7) return std::nullopt;
    SfrInfo r;
    r.name = std::string(f[0].substr(0, kMaxRegisterNameLength));
    r.bank = static_cast<uint8_t>(parseDecimalField(f[1]));
    r.width = static_cast<uint8_t>(parseDecimalField(f[2]));
    r.bitCount = static_cast<uint8_t>(parseDecimalField(f[3]));
    r.address = parseHexText(f[4]);
    r.flag = static_cast<uint8_t>(parseDecimalField(f[5]));
    r.value = static_cast<uint32_t>(parseDecimalField(f[6]));
    return r;
}

// Fills each group from its "$REGISTER_GROUPn" ... "#REGISTER_GROUPn" block.
// One pass from the top: a block found behind the read position is missed.
void readRegisterBlocks(const std::vector<std::string>& lines, std::vector<RegisterGroup>& groups) {
    size_t pos = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        RegisterGroup& group = groups[g];
        // Each group is filled with registerCount default entries first, so a missing or short
        // block still leaves that many registers.
        group.registers.assign(static_cast<size_t>(group.registerCount), SfrInfo{});
        const std::string begin = "$REGISTER_GROUP" + std::to_string(g);
        const std::string end = "#REGISTER_GROUP" + std::to_string(g);
        while (pos < lines.size() && lines[pos] != begin) ++pos;
        // When a begin marker is never found, pos stays at the end and every later group keeps its
        // default entries as well.
        if (pos == lines.size()) continue;
        ++pos;
        size_t stored = 0;
        for (; pos < lines.size() && lines[pos] != end; ++pos) {
            const std::string& line = lines[pos];
            if (!line.empty() && line.front() == ';') continue;
            auto reg = parseRegisterLine(line);
            if (!reg) continue;
            if (stored < group.registers.size()) group.registers[stored++] = std::move(*reg);
        }
    }
}

// The option plug-in's section of the "F-MCU" item, when it has one.
std::optional<std::string> findFmcuItemSection(const IniDocument& doc) {
    // Only the sections Ombrel0_Item0 to Ombrel0_Item9 are looked at; the first whose Item0_Name
    // is exactly "F-MCU" is taken.
    for (int i = 0; i < 10; ++i) {
        std::string section = "Ombrel0_Item" + std::to_string(i);
        if (doc.string(section, "Item0_Name", "") == "F-MCU") return section;
    }
    return std::nullopt;
}

}  // namespace

std::string defaultUserDeviceDir() {
    const std::string data = userDataDir();
    // Empty when there is no user data folder, which as DeviceFolders::userDeviceDir means that no
    // per-user copies are made.
    return data.empty() ? std::string() : joinPath(data, "Device");
}

bool isPlainChipName(std::string_view chip) { return isPlainFileName(chip); }

std::string findDeviceFile(const std::string& installDir, const std::string& chip) {
    // The plain-name check comes before any path is built, so a chip name cannot lead outside
    // Device/.
    if (!isPlainChipName(chip)) return {};
    std::string path = findPathCaseInsensitive(installDir, "Device/" + chip + ".dev");
    return fileExists(path) ? path : std::string();
}

bool ReadChipInfoFile(const std::string& installDir, const std::string& chip,
                      std::array<uint8_t, kChipInfoSize>& block) {
    if (!isPlainChipName(chip)) return false;
    const std::string path = findPathCaseInsensitive(installDir, "CIF/" + chip + ".cif");
    if (path.empty()) return false;
    const auto bytes = readFile(path);
    // The emulator always receives the whole block: a short file is refused
    // rather than padded with made-up bytes.
    if (!bytes || bytes->size() < kChipInfoSize) return false;
    // Only the first 2048 bytes are taken; the rest of a longer file is ignored.
    std::copy_n(bytes->begin(), kChipInfoSize, block.begin());
    return true;
}

std::vector<std::string> ScanDeviceNames(const std::string& installDir) {
    std::vector<std::string> names;
    const std::string dir = findPathCaseInsensitive(installDir, "Device");
    if (dir.empty()) return names;
    // The sorted listing gives the file-name order; the name pushed is the file's
    // "General"/"Device" key, or kDefaultChipName when that key is missing.
    for (const auto& file : listDirectorySorted(dir)) {
        if (!hasExtension(file, ".dev")) continue;
        const auto doc = IniDocument::load(joinPath(dir, file));
        if (!doc || doc->string("General", "Flag", "") != "IDE") continue;
        names.push_back(doc->string("General", "Device", kDefaultChipName));
    }
    return names;
}

void CDeviceInfo::FreeRegisterGroups() {
    registerGroups.clear();
    registerGroupCount = 0;
}

bool CDeviceInfo::ReadDeviceFile(const std::string& chip, const DeviceFolders& folders, ModelHost* host) {
    const std::string path = findDeviceFile(folders.installDir, chip);
    if (path.empty()) return false;
    const auto bytes = readFile(path);
    if (!bytes) {
        if (host) host->showMessage("Error read device file : " + path, "TZ-IDE", MessageIcon::Warning);
        return false;
    }
    const IniDocument doc = IniDocument::fromBytes(*bytes);
    // A file whose "General"/"Flag" is not IDE is refused without a message.
    if (doc.string("General", "Flag", "") != "IDE") return false;

    // The record is built apart from *this with the project values copied in, so a failed read
    // changes nothing and the final move keeps those values.
    CDeviceInfo d;
    d.hasCFiles = hasCFiles;
    d.oldPassword = oldPassword;
    d.newPassword = newPassword;
    // A key the file leaves out keeps the record's default: a minimal device
    // file still describes a chip with program memory and a stack.
    auto read = [&doc](auto& field, std::string_view section, std::string_view key) {
        using Field = std::remove_reference_t<decltype(field)>;
        // The field's current value is the default, so a missing key leaves it unchanged; a bool
        // field becomes true for any non-zero value.
        const uint32_t value = doc.integer(section, key, static_cast<uint32_t>(field));
        if constexpr (std::is_same_v<Field, bool>)
            field = value != 0;
        else
            field = static_cast<Field>(value);
    };

    d.deviceName = doc.string("General", "Device", kDefaultChipName);
    read(d.byteWidth, "General", "ByteWidth");
    read(d.chipType, "General", "ChipType");
    read(d.cpuBits, "General", "CpuBit");
    read(d.model, "General", "Model");
    read(d.romStart, "ROM", "Start");
    read(d.romSize, "ROM", "Size");
    read(d.ramStart, "RAM", "Start");
    read(d.ramSize, "RAM", "Size");
    read(d.stackStart, "STACK", "Start");
    read(d.stackSize, "STACK", "Size");
    for (size_t b = 0; b < 4; ++b) {
        const std::string section = "BANK" + std::to_string(b);
        read(d.bankStart[b], section, "Start");
        read(d.bankEnd[b], section, "End");
    }
    read(d.crcAddress, "CRC", "code");
    read(d.compilerRam, "General", "RamDev");
    read(d.eepromSize, "EEPROM", "size");
    // The password address is read as hexadecimal text, with or without 0x, and cut to 16 bits.
    d.passwordAddress = static_cast<int16_t>(parseHexText(doc.string("Password", "Address", "0")));
    read(d.breakpointLimit, "BreakPoint", "maxNum");
    read(d.hasPassword, "Password", "hasFlag");
    read(d.fsrFlag, "FSR", "flag");
    read(d.vpp, "General", "VPP");
    read(d.isMtp, "MTP", "isMTP");
    read(d.erase, "MTP", "erase");
    read(d.mtpType, "MTP", "type");
    // 255 is the default for a missing "Compile"/"MTP" key; for a chip that is not MTP the value
    // is then forced to 0, so MTP=3 with isMTP=0 ends as 0.
    d.compileMtp = 255;
    read(d.compileMtp, "Compile", "MTP");
    if (!d.isMtp) d.compileMtp = 0;
    read(d.arr1, "MTP", "arr1");
    read(d.arr2, "MTP", "arr2");
    read(d.drift, "MTP", "drift");
    read(d.offer, "MTP", "offer");
    read(d.setIceVersion, "MTP", "SETICEVER");
    read(d.init, "Setting", "init");
    read(d.clear, "Setting", "clear");
    d.projectInit = d.init;
    d.projectClear = d.clear;
    read(d.initEnabled, "Setting", "init_enable");
    read(d.clearEnabled, "Setting", "clear_enable");
    read(d.asmInstructionSet, "General", "ASMINSTRUCT");
    read(d.series, "General", "Series");
    read(d.interrupt, "General", "Interrupt");

    const int groupCount = readCount(doc, "RegisterGroups", "Count", 1, kMaxRegisterGroups);
    // The mask defaults to 0xf000, which as int16_t is -4096.
    d.addressMask = static_cast<int16_t>(parseHexText(doc.string("RegisterGroups", "MaskOfAddr", "0xf000")));
    d.registerGroups.resize(static_cast<size_t>(groupCount));
    d.registerGroupCount = static_cast<uint32_t>(groupCount);
    for (int g = 0; g < groupCount; ++g) {
        RegisterGroup& group = d.registerGroups[static_cast<size_t>(g)];
        group.name = doc.string("RegisterGroups", "Name" + std::to_string(g), "").substr(0, kMaxGroupNameLength);
        // Each group's register count defaults to 17; it must be set here, because
        // readRegisterBlocks sizes the group's entries from it.
        group.registerCount =
            readCount(doc, "RegisterGroups", "Count" + std::to_string(g), 17, kMaxRegistersPerGroup);
    }

    d.optionWordCount =
        static_cast<uint8_t>(readCount(doc, "Ombrel", "OptionWords", 0, static_cast<int>(kMaxOptionWords)));
    for (unsigned i = 0; i < d.optionWordCount; ++i) {
        d.optionAddresses[i] =
            static_cast<uint16_t>(parseHexText(doc.string("Ombrel", "OptAddr" + std::to_string(i), "0")));
        d.optionValues[i] = static_cast<uint16_t>(doc.integer("Ombrel", "OptInitVal" + std::to_string(i), 0));
    }

    // The register blocks are read from the whole decoded text line by line, not through the INI
    // document.
    readRegisterBlocks(splitLines(decodeText(*bytes).utf8), d.registerGroups);

    // For an MTP chip a missing or short chip-information file fails the whole read, so the record
    // stays as it was.
    if (d.isMtp && !ReadChipInfoFile(folders.installDir, chip, d.chipInfo)) {
        if (host) host->showMessage("Error read cif file", "TZ-IDE", MessageIcon::Warning);
        return false;
    }

    // The option plug-in learns from "ItemCount" of the F-MCU item which
    // variant to offer. The install tree stays untouched: the plug-in gets a
    // per-user copy of the device file that carries the value.
    d.optionPluginFile_ = path;
    // The copy is made only when stackSize is below 8, a per-user folder is set and an F-MCU item
    // exists; ItemCount is 1 with C files and 2 without.
    if (d.stackSize < 8 && !folders.userDeviceDir.empty()) {
        if (const auto section = findFmcuItemSection(doc)) {
            IniDocument copy = doc;
            copy.setValue(*section, "ItemCount", d.hasCFiles ? "1" : "2");
            const std::string copyPath = joinPath(folders.userDeviceDir, fileName(path));
            // If the folder cannot be made or the copy cannot be saved, the install-tree path set
            // above stays.
            if (makeDirectories(folders.userDeviceDir, 0700) && copy.save(copyPath)) d.optionPluginFile_ = copyPath;
        }
    }

    *this = std::move(d);
    return true;
}

void DeriveMtpOptionBits(CDeviceInfo& device) {
    if (device.arr1 == 0) return;
    // The count is limited to the array size, so a larger optionWordCount cannot index past the 16
    // entries.
    const size_t count = std::min<size_t>(device.optionWordCount, device.optionValues.size());
    const uint32_t offer = static_cast<uint32_t>(device.offer);
    // A shift of a whole word or more leaves nothing.
    auto shifted = [drift = device.drift](uint16_t value) -> uint32_t {
        if (drift >= 16 || drift <= -16) return 0;
        // A negative drift shifts right: a drift of -4 turns 0x0030 into 0x0003.
        return drift > 0 ? static_cast<uint32_t>(value) << drift : static_cast<uint32_t>(value) >> -drift;
    };
    uint32_t derived = 0;
    // For example, with offer 0x00F0, drift 4 and a word at arr1 holding 0x0003, the shift gives
    // 0x0030, and inverting and masking gives 0x00C0; when several words sit at arr1, the last one
    // wins.
    for (size_t i = 0; i < count; ++i)
        if (static_cast<int32_t>(device.optionAddresses[i]) == device.arr1)
            derived = offer & ~shifted(device.optionValues[i]);
    // Continuing the example, a word 0x1234 at arr2 keeps its bits outside offer and takes the
    // derived ones: 0x1204 | 0x00C0 = 0x12C4.
    for (size_t i = 0; i < count; ++i)
        if (static_cast<int32_t>(device.optionAddresses[i]) == device.arr2)
            device.optionValues[i] = static_cast<uint16_t>((device.optionValues[i] & ~offer) | derived);
}

bool FillOptionWordBlock(const CDeviceInfo& device, OptionWordBlock& block) {
    // The block is cleared first, so a refusal leaves it empty.
    block = OptionWordBlock{};
    if (device.optionWordCount > kOmbrelMaxWords) return false;
    block.count = device.optionWordCount;
    for (uint16_t i = 0; i < block.count; ++i) {
        block.words[i].address = device.optionAddresses[i];
        block.words[i].value = device.optionValues[i];
    }
    return true;
}

void TakeOptionWordBlock(CDeviceInfo& device, const OptionWordBlock& block, uint16_t countPassed, int result) {
    if (block.count > countPassed) return;
    // For example, with 5 words passed and a block count of 3, the device keeps 3 words, and their
    // values are copied only when result is non-zero.
    device.optionWordCount = static_cast<uint8_t>(block.count);
    if (result == 0) return;
    for (uint16_t i = 0; i < block.count; ++i) device.optionValues[i] = block.words[i].value;
}

}  // namespace quenlor::ide
