#pragma once
// The chip of the open project, read from <install>/Device/<chip>.dev and, for
// MTP chips, the chip-information block <install>/CIF/<chip>.cif.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "standins/ombrel/ombrel.h"

namespace quenlor::ide {

class ModelHost;

// Stands in for a missing "General"/"Device" key and is the device of a new
// project object. One of the devices shipped in the install tree.
inline constexpr const char* kDefaultChipName = "QN14F02";

inline constexpr size_t kChipInfoSize = 2048;
inline constexpr unsigned kMaxOptionWords = 16;
// Bounds on counts read from device files.
inline constexpr int kMaxRegisterGroups = 32;
inline constexpr int kMaxRegistersPerGroup = 1024;
inline constexpr size_t kMaxRegisterNameLength = 15;
inline constexpr size_t kMaxGroupNameLength = 31;

// Where device files are read and where the per-user copies for the option
// plug-in go.
struct DeviceFolders {
    std::string installDir;      // <install>: holds Device/ and CIF/; never written
    std::string userDeviceDir;   // per-user copies of device files; empty: none are made
};

// $XDG_DATA_HOME/Quenlor/Device, else ~/.local/share/Quenlor/Device.
std::string defaultUserDeviceDir();

struct SfrInfo {
    std::string name;   // at most 15 characters
    uint8_t bank = 0;
    uint8_t width = 0;
    uint8_t bitCount = 0;
    uint32_t address = 0;
    uint8_t flag = 0;
    uint32_t value = 0;
};

struct RegisterGroup {
    std::string name;   // at most 31 characters
    int32_t registerCount = 0;
    std::vector<SfrInfo> registers;   // registerCount entries
};

class CDeviceInfo {
public:
    // Project values kept in the record.
    bool hasCFiles = false;

    uint32_t romStart = 0, romSize = 1024;
    uint32_t ramStart = 0x8000, ramSize = 80;
    uint32_t stackStart = 0x9030, stackSize = 8;
    std::array<uint32_t, 4> bankStart{};
    std::array<uint32_t, 4> bankEnd{};
    uint32_t crcAddress = 0;
    uint32_t compilerRam = 0;
    std::array<uint8_t, kChipInfoSize> chipInfo{};
    uint8_t model = 0;
    uint8_t cpuBits = 14;
    uint8_t byteWidth = 2;
    uint8_t breakpointType = 16;
    int16_t chipType = 0;
    uint8_t optionWordCount = 0;
    std::array<uint16_t, kMaxOptionWords> optionValues{};
    std::array<uint16_t, kMaxOptionWords> optionAddresses{};
    std::string oldPassword, newPassword;   // project values
    bool hasPassword = false;
    bool isMtp = false;
    bool erase = false;
    bool init = false, clear = false;
    uint8_t mtpType = 0;
    uint8_t compileMtp = 0;   // "Compile"/"MTP"; 0 unless the chip is MTP
    int32_t vpp = 0;
    int32_t asmInstructionSet = 0;
    int32_t arr1 = 0, arr2 = 0, drift = 0, offer = 0;
    uint8_t initEnabled = 0, clearEnabled = 0;
    uint8_t projectInit = 0, projectClear = 0;   // project values
    uint8_t series = 0;
    uint8_t interrupt = 0;
    bool setIceVersion = false;
    int16_t passwordAddress = 0;
    int16_t addressMask = static_cast<int16_t>(0xF000);
    uint8_t breakpointLimit = 32;
    uint32_t eepromSize = 128;
    uint32_t fsrFlag = 0;
    uint32_t registerGroupCount = 0;
    std::vector<RegisterGroup> registerGroups;
    std::string deviceName = kDefaultChipName;

    // Reads the device file of `chip`; false without a change of the record
    // when the name is not a plain file name, the file is missing or not an
    // IDE device file, or a read fails (those two with a message through
    // `host`). The record is replaced only by a complete read; the project
    // values stay.
    bool ReadDeviceFile(const std::string& chip, const DeviceFolders& folders, ModelHost* host = nullptr);
    void FreeRegisterGroups();
    void CopyChipInfo(const std::array<uint8_t, kChipInfoSize>& block) { chipInfo = block; }

    // The device file to hand to the option plug-in: the per-user copy made by
    // the last read, else the file in the install tree.
    const std::string& optionPluginFile() const { return optionPluginFile_; }

private:
    std::string optionPluginFile_;
};

// A chip name that can stand in a file name: not empty, no separator, no "..".
bool isPlainChipName(std::string_view chip);

// Path of <install>/Device/<chip>.dev when it exists (letter case of the tree
// aside), else empty. Empty as well for a name that is not plain.
std::string findDeviceFile(const std::string& installDir, const std::string& chip);

// Reads the 2048-byte chip-information block of an MTP chip; false when the
// file cannot be read or is shorter than the block.
bool ReadChipInfoFile(const std::string& installDir, const std::string& chip,
                      std::array<uint8_t, kChipInfoSize>& block);

// "General"/"Device" of every device file in <install>/Device whose
// "General"/"Flag" is "IDE", in file-name order.
std::vector<std::string> ScanDeviceNames(const std::string& installDir);

// For MTP chips: the offer bits of the option word at arr2 become the
// inverted bits of the word at arr1, shifted by drift (all clear when no
// word sits at arr1). Nothing when arr1 is 0.
void DeriveMtpOptionBits(CDeviceInfo& device);

// The option words as the option plug-in takes them; false when the device
// has more than the block holds.
bool FillOptionWordBlock(const CDeviceInfo& device, OptionWordBlock& block);
// What the plug-in left: its count, when not above the one passed, and on a
// non-zero result the values of that many words. A larger count means the
// block cannot be trusted and it is ignored.
void TakeOptionWordBlock(CDeviceInfo& device, const OptionWordBlock& block, uint16_t countPassed, int result);

}  // namespace quenlor::ide
