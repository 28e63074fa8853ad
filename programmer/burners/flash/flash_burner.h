#pragma once
// The burner of the 8-bit Flash chips (family 0). Everything it does is
// driven by FlashChipConfig and FlashOptionBlock, filled from the chip's
// enciphered device file DEV/FLASH/<chip>.dev, edited by the settings
// sheet and stored in project files.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "programmer/burners/flash/flash_commands.h"
#include "programmer/burners/flash/flash_project_file.h"
#include "programmer/burners/flash/flash_records.h"
#include "programmer/burners/limits/programmer_limit_area.h"
#include "programmer/core/burner.h"
#include "programmer/core/burner_family_files.h"
#include "programmer/core/shared_texts.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

class CCustomIniFile;

// Plugs the Flash burner into CreateBurner; the program calls it once at
// start-up (tests too).
void registerFlashBurner();

// The Flash chips offer ISP mode, every single step on a LINK probe by the
// mode and the chip series, the automatic operation under OPTION BYTES, the
// data EEPROM and the chip options' ISP firmware and password marks.
inline constexpr BurnerCapabilities kFlashCapabilities = [] {
    BurnerCapabilities c;
    c.ispMode = true;
    c.eraseBlank = c.programStep = c.verifyStep = true;
    c.stepsByMode = true;
    c.optionBytes = kOpAutomatic;
    c.optionBytesText = IDS_MENU_AUTO;
    c.editEeprom = true;
    c.ispFirmwareToggles = true;
    c.clearPassword = ClearPasswordKind::kChipOptions;
    return c;
}();

// The programmer limit area as the Flash burner moves it: 32-byte pieces;
// its texts stay in the burner's message for its caller, its transfer
// failures in Chinese whatever the language; its bound ids are listed in the
// log as they are compared.
inline constexpr LimitAreaRules kFlashLimitRules{
    .checkReadTimeoutMs = 2000,
    .writePiece = 32,
    .writeTimeoutMs = 2000,
    .readBackPiece = 32,
    .readBackTimeoutMs = 2000,
    .listsBoundIds = true,
    .leftLogged = false,
    .failuresLogged = false,
    .left = {77, "The number of file downloads is limited to %d times, and there is %d left.",
             "烧录文件下载限制次数为%d次，还剩%d次。"},
    .exhausted = {142, "The number of downloads has exceeded the maximum limit %d, please regenerate the file!",
                  "烧录文件下载次数已超过最大限制次数%d，请重新生成烧录文件！"},
    .exhaustedCarriesLimit = true,
    .readFailed = {0, "读取失败，地址0x%04X，大小0x%04X！", "读取失败，地址0x%04X，大小0x%04X！"},
    .writeFailed = {0, "写入失败，地址0x%04X，大小0x%04X！", "写入失败，地址0x%04X，大小0x%04X！"},
    .verifyFailed = {0, "校验失败，地址0x%04X，W数据0x%08X，R数据0x%08X。",
                     "校验失败，地址0x%04X，W数据0x%08X，R数据0x%08X。"},
};
static_assert(fitsLimitArea(kFlashLimitRules));

inline constexpr BurnerFamilyFiles kFlashFamilyFiles{
    .deviceFile = "FLASH/%s.dll",
    .paneZh = "FLASH 烧录",
    .paneEn = "FLASH Program",
    .suffixKey = "Suffix_Flash",
    .suffixDefault = "qcf",
    .openOrder = 0,
    .checksumCaptions = g_strFlashChecksumItem,
    .fuzzName = "flash",
};

class CFlashBurner : public CBurner {
public:
    explicit CFlashBurner(ProfileStore& profile);
    ~CFlashBurner() override;

    // ---- CBurner operations
    bool AutoProgram() override;
    bool Read(uint32_t startAddress, uint8_t* buffer, size_t length, int flag) override;
    bool Erase() override;
    bool BlankCheck() override;
    bool Program() override;
    bool Verify() override;
    bool DownloadToProgrammer() override;
    bool OpenProject(const std::string& path) override;
    // `failure`, when given, gets why the file was refused.
    bool OpenProject(const std::string& path, std::string* failure);
    // True only when the file was written.
    bool SaveProject(const std::string& path) override;
    LoadResult LoadCode(const std::string& path) override;
    bool SaveCode(const std::string& path, int image) override;
    // `deviceFolder` is not used: the path comes from the program folder and
    // the chip name. Never fails: a missing file gives every default.
    bool LoadConfig(const std::string& deviceFolder, bool resetDefaults) override;
    bool ShowSettings() override;
    void InitMainView() override;
    void RefreshView() override;
    void UpdateChecksums() override;
    void EditCode(int wordBits) override;
    void EditEeprom() override;
    bool ReadOption(uint32_t address, uint8_t* buffer, size_t length, int flag) override;
    int ResetConfig(int full) override;
    // Modes -1 production, 0 R&D, 1, 2 ISP, 3 service; others refused.
    bool SetMode(int mode, int reload) override;
    // Clear state 1 -> none; otherwise -> clear password.
    void ToggleClearPassword() override;
    bool CheckFilePassword() override;
    void ToggleOfflineIspFirmware() override;
    void ToggleClearIsp() override;
    BurnerMenuFacts MenuFacts() const override;
    BurnerCapabilities Capabilities() const override { return kFlashCapabilities; }
    // The read-protection notice a read left behind.
    std::string TakeOperationNotice() override;

    // ---- the chip: connection, step bodies and the automatic sequence. Each
    // returns false with the reason recorded as the step's failure.
    virtual bool ConnectTarget();
    virtual bool SetTargetPower(bool on);
    virtual bool PowerDownTarget(unsigned retries);
    virtual bool PowerUpTarget(unsigned retries);
    // Always true.
    virtual bool DisconnectTarget();
    virtual bool EraseLink();
    virtual bool BlankCheckLink();
    virtual bool ProgramLink();
    virtual bool VerifyLink();
    // Rewrites option page 0 when its byte 62 is set; the page is put back
    // on every failure after it was erased.
    virtual bool ProgramOptionLink();
    virtual bool ProgramSerialId();
    virtual bool EraseTq();
    virtual bool BlankCheckTq();
    virtual bool ProgramTq();
    virtual bool VerifyTq();
    virtual bool AutoSequence();
    bool ConnectAndProgram();

    // ---- download into the stand-alone programmer; each step false with the
    // reason recorded as the step's failure
    bool RechecksProgrammer(uint8_t opCode) const override;
    bool CheckProgrammerData() override;
    virtual bool DownloadTq();
    virtual bool DownloadLink();
    virtual bool CheckDownloadLimit();
    virtual bool DownloadConfig();
    virtual bool DownloadOption();
    virtual bool DownloadCode();
    virtual bool DownloadData();
    // Sets no text.
    virtual bool CheckBoundUid();
    virtual bool WriteLimitArea();
    virtual bool DownloadProgrammerInfo();
    virtual void SendStartCommand();
    // Names the whole project as the programmer holds it: configuration
    // (without the programmer's id), option block, code and EEPROM image. It
    // travels as the project mark of the downloaded configuration, so any
    // edit of these leads to a new download.
    uint16_t DownloadMark() const;

    // ---- read-back of the chip
    virtual bool ReadChipContents();
    // Reads the EEPROM and logs its CRC-16; nothing in the program calls it.
    virtual bool ReadEepromCrc();
    virtual bool SaveOptionPageTq();
    virtual bool RestoreOptionPageTq();
    bool IsReadProtected(const unsigned char* optionBytes) const;
    // The option area with the serial number, id, chip id and stored code
    // checksum logged; `text` gets the dump.
    bool ReadIdData(std::string& text);
    // What the last read found: code (the ROM size), option area, EEPROM.
    std::vector<uint8_t> m_readCode;
    std::array<uint8_t, 384> m_readOption{};
    std::array<uint8_t, kFlashEepromSize> m_readEeprom{};
    // Set from the moment the refresh's erase may have taken the option page
    // until it is written back.
    bool m_optionSaved = false;
    // Write-back series of the page this read has run.
    int m_optionWriteBacks = 0;
    std::array<uint8_t, 384> m_savedOption{};
    // The operation worker ends every Flash operation with its result;
    // `automatic` for the automatic operation.
    void EndOperation(bool ok, bool automatic) override;

    // ---- Flash operations
    void ShowInfo();
    bool AskFilePassword(std::array<uint8_t, 4>& password);
    // 0 none, 1 clear password, 2 clear ISP.
    int GetClearState() const;
    // UpdateChecksums with the single-fragment option-pair exemption.
    void UpdateConfigChecksums();
    virtual void ReloadEraseConfig();
    void ApplySeriesDefaults();

    // 1 loaded, 0 failed, 2 cancelled by the user.
    int LoadCodeFile(const std::string& path);
    bool WriteProjectFile(const std::string& path);
    // `failure`, when given, gets why the file was refused.
    bool ReadProjectFile(const std::string& path, std::string* failure = nullptr);
    void ShowCode(const uint8_t* data, size_t length);
    std::string FormatHexDump(const uint8_t* data, size_t length);

    const std::string& DevicePath() const { return m_devicePath; }

    // ---- records (the settings sheet and the other operations use them)
    FlashChipConfig& Config() { return *m_config; }
    const FlashChipConfig& Config() const { return *m_config; }
    FlashOptionBlock& Options() { return *m_options; }
    FlashSeniorBlock& Senior() { return m_senior; }
    FlashLimitRecord& Limit() { return m_limit; }
    uint8_t* Code() { return m_code.data(); }
    uint8_t* Eeprom() { return m_eeprom.data(); }
    uint32_t RomSize() const { return m_config->romSize.get(); }

    std::string m_devicePath;
    // The device file of the chip loaded; why not, and the path whose
    // failure was last reported, so that each reload does not say it again.
    bool m_deviceLoaded = false;
    std::string m_deviceFailure;
    std::string m_deviceFailureReported;
    uint8_t m_iapTabCount = 0;
    std::array<IapTab, kMaxIapTabs> m_iapTabs;
    uint32_t m_bankOffset = 0;
    uint32_t m_dumpLength = 0;
    std::vector<uint8_t> m_dump;
    uint8_t m_operationResult = 0;
    bool m_runAfterDownload = false;
    // Every Flash command and report of this burner goes through the link's
    // session; the commands are a view of it.
    LinkSession& Session() { return m_pLink->Session(); }
    FlashCommands Commands() { return FlashCommands(m_pLink->Session()); }
    int m_series = 0;
    bool m_jtagSwdAllowed = false;
    bool m_ispAllowed = false;
    bool m_iapRpWindow = false;
    // The next serial number and id a chip gets.
    std::array<uint8_t, 8> m_snData{};
    std::array<uint8_t, 8> m_idData{};
    // The project file opened or saved last (canonical), empty for none: the
    // profile keeps the next numbers per project and start values, so that
    // reopening a project never gives a number twice.
    std::string m_projectPath;
    void StoreWorkingIds();
    // The line that tells which numbers a reopened project goes on with.
    void LogContinuedNumbers();
    // The numbers stored for the project and its start values; false when
    // there are none.
    bool ContinueWorkingIds();
    bool m_hasDataArea = true;
    bool m_rvcfg = false;
    bool m_iapReadProtect = false;
    bool m_icpReadProtect = false;
    uint32_t m_protectSectorSize = 0;
    bool m_calibrationAllowed = false;
    bool m_showIapView = false;
    bool m_fastDownload = false;
    bool m_special602 = false;
    bool m_is3xxB = false;
    std::array<uint32_t, 4> m_pvFlagValues{};
    bool m_icpReadProtectSeen = false;
    uint16_t m_flashScAddress = 0;
    uint16_t m_chipIdAddress = 0;
    uint8_t m_flashScSize = 0;
    uint8_t m_cpuMode = 0;
    uint8_t m_swdTckTime = 0;
    uint8_t m_jtagTckTime = 0;
    std::string m_moduleFolder;

private:
    bool IsTq() const { return m_device.name == "TQ"; }
    // A chip whose IAP area protection asks before the automatic operation,
    // with that protection chosen.
    bool IapEwpChosen() const;
    // Asks the IAP_EWP question where it applies; false unless answered OK.
    bool ConfirmIapEwp();
    // One region of programmer memory written, read back and compared.
    bool TransferRegion(uint32_t address, const uint8_t* data, uint32_t length, int writeText, int readText,
                        int verifyText, bool eeprom = false);
    bool TransferRegion(uint32_t address, const uint8_t* data, uint32_t length, const std::string& writeText,
                        const std::string& readText, const std::string& verifyText, bool eeprom = false);
    // One single step: connect, then the body of the device.
    bool RunSingleStep(const char* step, bool (CFlashBurner::*tqBody)(), bool (CFlashBurner::*linkBody)());
    // Something a step did not expect: its text is the step's failure.
    void FailWithException(const char* what);
    // 8 KB blocks of code the bodies walk: a partial last block counts.
    size_t CodeBlocks() const;
    void CopyPvFlagValues();
    // Visits the selected 1 KB code sectors of a sector map in address order;
    // `visit` gets the sector's address and says whether to go on.
    template <typename Visit>
    bool ForEachSector(const uint8_t* sectorMap, Visit visit);
    // One code sector in 32-byte reads, a progress step after each.
    bool ReadCodeSector(uint32_t base, uint8_t* sector, int& position);
    // 0x71 with the chip's timing and four mode bytes.
    bool PowerOnTarget(uint16_t tck, const std::array<uint8_t, 4>& mode);
    void StartProgress(const uint8_t* sectorMap);
    void StepProgress(int position);
    bool FillProgress();
    // Walks the EEPROM or option chunks of the program/verify sector map;
    // `visit` gets the address and chunk size and says whether to go on.
    template <typename Visit>
    bool WalkEeprom(Visit visit);
    template <typename Visit>
    bool WalkOption(Visit visit);
    bool WriteRegister(uint8_t value, uint8_t reg);
    bool SetFlashController(uint8_t command, uint8_t key);
    // The TQ area commands' parameter blocks and the set-up program before a
    // data (`option` false) or option area command.
    std::array<uint8_t, 8> TqEraseBlock() const;
    std::array<uint8_t, 8> TqBlankBlock() const;
    std::array<uint8_t, 8> TqAreaBlock(int entry) const;
    std::array<uint8_t, 11> TqProgramBlock() const;
    bool TqAreaSetup(bool option);
    bool TqEepromSetup();
    // 32-byte channel reads of `length` bytes from `address` on, read mode 4.
    bool TqReadChannel(uint16_t address, uint8_t* out, uint32_t length, const std::string& modeText,
                       const std::string& readText);
    uint32_t OptionReadLength() const;
    // The first `length` option bytes into the read buffer.
    bool ReadOptionArea(uint32_t length);
    bool Reconnect();
    // One series writing page 0 back through the probe after a failed
    // refresh.
    bool WriteOptionPage0BackLink(const std::array<uint8_t, 128>& saved);
    // After a failed refresh through the probe: page 0 written back while
    // the programmer is there, each series under a deadline of its own.
    // Returns false, for the failed step.
    bool OptionPage0BackAfterFailureLink(const std::array<uint8_t, 128>& saved);
    // The option bytes the TQ refresh's erase takes: its sector, page 0 at least.
    uint32_t OptionRefreshLength() const;
    // One series writing the refreshed option page back, under a deadline of
    // its own: the read may have spent all of its time before.
    bool WriteOptionPageBackTq();
    // After a failed TQ read: the option page written back if the refresh
    // may have erased it, while the programmer is there. Returns false, for
    // the failed read.
    bool OptionPageBackAfterFailureTq();
    // Records the failure taken before an option page's write-back (or, with
    // none, the write-back's own) once more, with the page told after it and
    // its cause when it is not `back`: one rule for both programmers. False.
    bool FailedWithOptionPage(std::optional<StepResult> reason, bool back);
    bool RunCpuModeProgram(uint8_t value);
    // Records why a body failed; its entry point names the step
    // (FailedStep). `address`: where the body stopped, when it was at one;
    // `cause`: when the body knows it better than the link's last request.
    // Past the operation's deadline the text says that the time ran out.
    void Fail(const std::string& text, std::optional<uint32_t> address = std::nullopt,
              std::optional<StepCause> cause = std::nullopt);
    // Ends a failed entry point: its step's failure as the body recorded it,
    // or, when the body set no text, one from how the last request to the
    // programmer ended. Outside a run, where no runner reports it, it is
    // logged here, once. False.
    bool FailedStep(const char* step);
    // A new entry point: a failure an earlier call left unreported is not its.
    void ForgetStepFailure();
    // The whole time a read or verify of this chip may take.
    std::chrono::milliseconds ReadVerifyBudget() const;
    void RefreshWorkingIds();
    void RebuildPageMask();
    void RebuildDataPageMask();
    // The pieces of a chip read.
    bool ReadChipTq(uint32_t rom, bool eepromUsed, std::string& text);
    bool ReadChipLink(uint32_t rom, bool eepromUsed, std::string& text);
    void LogReadChecksums(bool eepromUsed, const std::string& text);
    // What a read found, in the memory view under the window's own title.
    void ShowReadText(const std::string& text);
    // The pieces of LoadConfig, in its order.
    void OpenDeviceFile(CIniFile& ini);
    void LoadChipFacts(CIniFile& ini);
    void LoadConnection(CIniFile& ini);
    void LoadIdentityAndAreas(CIniFile& ini);
    void ResetChipDefaults(CIniFile& ini);
    void ApplyRvcfg(const CCustomIniFile& ini);
    void ApplyClockTimes(const CCustomIniFile& ini);
    void ComputeChecksums(size_t exemptFragments);
    void SetRomSize(uint32_t size);
    // Reads and checks a project file; on failure `failure` says why (a
    // refused chip is logged as well) and nothing of the burner changed.
    bool ParseProjectFile(const std::string& path, FlashProjectContents& project, std::string& failure);
    void ApplyProject(const FlashProjectContents& project);
    std::string Text(int id) const;

    std::vector<uint8_t> m_code;
    std::vector<uint8_t> m_eeprom;
    std::unique_ptr<FlashOptionBlock> m_options;
    std::unique_ptr<FlashChipConfig> m_config;
    FlashLimitRecord m_limit;
    FlashSeniorBlock m_senior{};
    std::unique_ptr<ProgrammerLimitArea> m_limitArea;
};

}  // namespace quenlor
