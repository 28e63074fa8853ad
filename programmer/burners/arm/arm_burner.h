#pragma once
// The burner of the ARM chips (family 2). It never talks to the chip itself:
// every chip call goes through the hardware library's flash-algorithm
// functions over its CArmUsbPack link. Its records are filled from the
// plain device file DEV/ARM/<chip>.ini and edited by the settings sheet.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "programmer/burners/arm/arm_records.h"
#include "programmer/burners/arm/arm_usb_pack.h"
#include "programmer/burners/limits/programmer_limit_area.h"
#include "programmer/core/burner.h"
#include "programmer/core/burner_family_files.h"
#include "programmer/core/shared_texts.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

class CIniFile;

// Plugs the ARM burner into CreateBurner; the program calls it once at
// start-up (tests too).
void registerArmBurner();

// The ARM chips: Erase, Blank and Program & Verify on a LINK probe, the
// option bytes read, and Reset Config in production mode too.
inline constexpr BurnerCapabilities kArmCapabilities = [] {
    BurnerCapabilities c;
    c.eraseBlank = c.programStep = true;
    c.programStepText = IDS_MENU_PROGRAM_VERIFY;
    c.optionBytes = kOpReadOption;
    c.resetConfigInProduction = true;
    return c;
}();

// The programmer limit area as the ARM burner moves it: 1 KB writes, 64-byte
// read-backs, every message logged; a limited project never saved with its
// stamp passes untouched.
inline constexpr LimitAreaRules kArmLimitRules{
    .checkReadTimeoutMs = 2000,
    .writePiece = 1024,
    .writeTimeoutMs = 10000,
    .readBackPiece = 64,
    .readBackTimeoutMs = 1000,
    .unstampedFilePasses = true,
    .leftLogged = true,
    .failuresLogged = true,
    .left = {209, "The number of file downloads is limited to %d times, and there is %d left.",
             "烧录文件下载限制次数为%d次，还剩%d次。"},
    .exhausted = {208, "The number of downloads has exceeded the maximum limit, please regenerate the file!",
                  "烧录文件下载次数已经超过最大限制，请重新生成此烧录文件！"},
    .readFailed = {206, "Failed to read, address = 0x%04X, size = 0x%04X!", "读取失败，地址 = 0x%04X，大小 = 0x%04X！"},
    .writeFailed = {203, "Failed to write, address = 0x%04X, size = 0x%04X!", "写入失败，地址 = 0x%04X，大小 = 0x%04X！"},
    .verifyFailed = {204, "Failed to verify, address = 0x%04X, W-Data = 0x%08X, R-Data = 0x%08X!",
                     "校验失败，地址 = 0x%04X，W数据 = 0x%08X，R数据 = 0x%08X！"},
    .uidNotBound = {207, "U_ID is not included in the current program file, please reconfigure the file!",
                    "当前烧录文件不包括此U_ID，请重新配置烧录文件！"},
};
static_assert(fitsLimitArea(kArmLimitRules));

inline constexpr BurnerFamilyFiles kArmFamilyFiles{
    .deviceFile = "ARM/%s.ini",
    .paneZh = "ARM 烧录",
    .paneEn = "ARM Program",
    .suffixKey = "Suffix_Arm",
    .suffixDefault = "qpf",
    .openOrder = 1,
    .checksumCaptions = g_strArmChecksumItem,
    .fuzzName = "arm",
};

class CArmBurner : public CBurner {
public:
    explicit CArmBurner(ProfileStore& profile);
    ~CArmBurner() override;

    // ---- CBurner operations
    void Close() override;
    // Tells the chip's programmer the operation is over; its answer is not
    // needed, so it is always true.
    bool AfterProgram() override;
    bool AutoProgram() override;
    bool Read(uint32_t startAddress, uint8_t* buffer, size_t length, int flag) override;
    bool Erase() override;
    bool BlankCheck() override;
    bool Program() override;
    bool Verify() override;
    // The whole project into a stand-alone programmer: limit check, bound
    // ids, erase, the limit area back, the records and the code, the
    // information block. Lights PASS or FAIL itself.
    bool DownloadToProgrammer() override;
    // Checks the whole file before any record is taken; a refused file
    // leaves the records cleared and FAIL on the light.
    bool OpenProject(const std::string& path) override;
    // Written to a temporary file and renamed; false when not written.
    bool SaveProject(const std::string& path) override;
    // Asks for the project password when the project has one.
    bool CheckFilePassword() override;
    LoadResult LoadCode(const std::string& path) override;
    bool SaveCode(const std::string& path, int image) override;
    // False, with a log line and the records untouched, when the device file
    // is missing or would overrun the records, or the chip name is too long.
    bool LoadConfig(const std::string& deviceFolder, bool reset) override;
    int GetCodeSize() override;
    bool ShowSettings() override;
    void InitMainView() override;
    void RefreshView() override;
    void UpdateChecksums() override;
    void EditCode(int wordBits) override;
    // Reads the option and write-protection registers at `address` into
    // `buffer` (64 bytes at least), lets the user edit the decoded image and
    // writes it when confirmed.
    bool ReadOption(uint32_t address, uint8_t* buffer, size_t length, int flag) override;
    int ResetConfig(int flag) override;
    // 0 (R&D) and -1 (production) only; ISP belongs to the Flash chips.
    bool SetMode(int mode, int flag) override;
    bool ConfigureVdd() override;
    // No operation works on a chip whose device file was refused.
    BurnerMenuFacts MenuFacts() const override;
    BurnerCapabilities Capabilities() const override { return kArmCapabilities; }

    // ---- ARM operations
    virtual void SetCodeSize(uint32_t size);
    // False for a name that does not fit the record; nothing changes then.
    virtual bool SetChipName(const std::string& name);
    virtual std::string GetChipName() const;
    virtual bool SelectAllAreas();
    virtual bool LoadArmIni(bool reset);
    virtual void ResetBuffers();
    // The code erases of Erase: the whole code area, or the sectors whose
    // bits are set in the 16-byte map (bit j of byte i: sector 8i + j).
    virtual bool EraseChip();
    virtual bool EraseSectors(const uint8_t* map);
    // Erases the option area; `mode` 1 the whole area.
    virtual bool EraseOption(uint8_t mode);
    // `image` is the option data; a non-zero `raw` writes its first four
    // bytes as they are.
    virtual bool WriteOption(const uint8_t* image, uint8_t raw);
    // The remembered read size into the size field; it becomes the read size.
    virtual uint32_t GetReadSize();
    // The five remembered read addresses into the address box; the first
    // becomes the read start.
    virtual void FillReadAddressCombo();
    // The read field's address becomes the read start (remembered under the
    // family's `pattern`, and the address box refilled, when it changed); an
    // address that is no number fails the read before anything goes out.
    bool TakeReadAddress(const ReadFields& fields, const char* pattern);
    // The first `size` bytes of `data` in the memory view; with `resetTitle`
    // the window's own title ends the view.
    void ShowMemory(std::span<const uint8_t> data, size_t size, int width, bool reversal, bool resetTitle = true);

    // ---- the programmer's limit area (the RISC-V burner inherits them)
    // Reads the area and charges this download to the project; false, logged,
    // when a read fails or the project's downloads are used up.
    virtual bool CheckDownloadLimit();
    // Whether the programmer is one the project is bound to; with bound ids
    // an id that cannot be read refuses, logged.
    virtual bool CheckBoundUid();
    // Writes the area back after the erase and verifies it; false, logged.
    virtual bool WriteLimitArea();
    // Puts `copy` of the area back after the download failed between the
    // erase and the end of WriteLimitArea, in time of its own; where it stays
    // short of that, the area's failure line follows the failure's cause.
    virtual void PutLimitAreaBack(LimitCopy copy);

    // ---- records
    ArmChipConfig& Config() { return *m_config; }
    const ArmChipConfig& Config() const { return *m_config; }
    ArmDeviceInfo& DeviceInfo() { return *m_deviceInfo; }
    const ArmDeviceInfo& DeviceInfo() const { return *m_deviceInfo; }
    std::span<uint8_t, kArmOptionDataSize> OptionData() { return std::span<uint8_t, kArmOptionDataSize>(m_optionData); }
    ArmOptionImage& OptionImage() { return *reinterpret_cast<ArmOptionImage*>(m_optionData.data()); }
    std::vector<uint8_t>& CodeImage() { return m_code; }
    std::vector<uint8_t>& ReadImage() { return m_read; }
    std::array<uint8_t, 1024>& ProjectHeader() { return m_projectHeader; }
    std::array<uint8_t, 1024>& ProgrammerInfo() { return m_programmerInfo; }
    // The working copy of the programmer's limit area, kept in the project file.
    LimitAreaImage& LimitArea() { return m_limitArea.image(); }
    const std::array<uint8_t, kArmOptionCount>& OptionEnable() const { return m_optionEnable; }
    uint8_t RegionAlgorithm() const { return m_regionAlgorithm; }
    uint32_t SectorSize() const { return m_sectorSize; }
    uint8_t WriteProtectBlock() const { return m_writeProtectBlock; }
    uint8_t DeviceType() const { return m_deviceType; }
    uint64_t ReadStart() const { return m_readStart; }
    uint64_t ReadSizeHeld() const { return m_readSize; }
    const std::string& DeviceFolder() const { return m_deviceFolder; }
    std::string DeviceFilePath() const;

protected:
    CArmUsbPack& Link();
    // Opens the device file and checks that it fits the records; on failure
    // `why` says so.
    bool OpenDeviceFile(CIniFile& ini, std::string& why) const;
    void LogLine(const std::string& text) const;
    void ReportRefusal(const std::string& why);
    std::string Text(int id) const;
    // ConfigureAlgorithm with the chip's algorithm and `region`, then
    // InitMCU; false, reported, when the chip does not answer.
    bool StartChip(const char* step, uint8_t region);
    bool InitChip(const char* step);
    bool EraseAt(const char* step, uint32_t address, uint8_t mode);
    // `size` bytes of the started chip from `start` in read pieces, each
    // handed to `piece` (address, bytes) with the progress bar following;
    // false, reported, when a read fails or `piece` says so.
    bool ReadChip(const char* step, uint64_t start, uint64_t size, uint8_t* out,
                  const std::function<bool(uint64_t, std::span<const uint8_t>)>& piece);
    // ---- project file and download, shared with the RISC-V burner
    // The plain image of the project file.
    virtual std::vector<uint8_t> BuildProjectImage();
    // The file's plain image; none, logged, for a file of another length or
    // one the codec refuses.
    std::optional<std::vector<uint8_t>> ReadProjectImage(const std::string& path);
    // The chip a project names: one of this family's (the catalogue's, when
    // the window has one), a plain name, and a device file in
    // `folder`/`familyFolder` that opens. False, with the file-format line
    // logged, otherwise.
    bool ProjectChipUsable(const std::string& name, const std::string& folder, const char* familyFolder);
    // The configuration at the head of a project image and the chip it
    // names in `name`; none when that chip is not usable (see above).
    std::optional<ArmChipConfig> ProjectConfig(const std::vector<uint8_t>& image, const std::string& folder,
                                               const char* familyFolder, std::string& name);
    // From a project image: the header, `config`, the option data and the
    // device information; then, for the current layout, the limit copies,
    // the information block and the code.
    void TakeProjectRecords(const uint8_t* plain, const ArmChipConfig& config);
    void TakeProjectTail(const uint8_t* plain);
    // The failure path of an open: records cleared, FAIL, false.
    bool FailOpen();
    // The burn mode an opened project calls for.
    void ApplyOpenedMode();
    // The programmer's memory as the limit area moves it.
    virtual std::unique_ptr<ProgrammerMemoryLink> LimitMemory();
    // The bytes of code the download sends.
    virtual uint32_t DownloadLength() const;
    // The records and the code into the erased project memory, with the
    // progress; false, logged.
    virtual bool WriteProjectMemory(uint32_t length);
    // The information block's first 256 bytes; false, logged.
    bool WriteInformationBlock(uint32_t length);
    // The end of a failed download: FAIL, the bar at its end.
    bool FailDownload(uint32_t length);

private:
    std::array<uint8_t, 1024> m_projectHeader{};
    std::unique_ptr<ArmChipConfig> m_config;
    std::vector<uint8_t> m_code;
    std::vector<uint8_t> m_read;
    std::array<uint8_t, kArmOptionDataSize> m_optionData{};
    std::array<uint8_t, 1024> m_programmerInfo{};
    ProgrammerLimitArea m_limitArea{kArmLimitRules, 2052};
    std::unique_ptr<ArmDeviceInfo> m_deviceInfo;
    uint8_t m_regionAlgorithm = 0;
    uint32_t m_sectorSize = 0;
    std::string m_deviceFolder;
    std::array<uint8_t, kArmOptionCount> m_optionEnable{};
    uint8_t m_writeProtectBlock = 0;
    uint8_t m_deviceType = 0;
    uint64_t m_readSize = 0;
    uint64_t m_readStart = 0;
    bool m_deviceLoaded = false;
    // The refusal last logged: the window loads twice per chip choice.
    std::string m_refusalReported;
};

}  // namespace quenlor
