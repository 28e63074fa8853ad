#pragma once
// The burner of the RISC-V chips (family 4). It keeps the ARM burner's
// records and talks to the chip's serial loader in frames, through the
// programmer's UART bridge or straight through a serial port. Its device file
// is the plain DEV/RSICV/<chip>.ini; the checksum program and the loaders it
// sends come from DEV/RSICV/Burnfiles.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/arm_sheet_request.h"
#include "programmer/burners/arm/memory_view_refresher.h"
#include "programmer/burners/arm/rsicv_usb_pack.h"
#include "programmer/core/burner_family_files.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

// Plugs the RISC-V burner into CreateBurner beside the ARM one.
void registerRsicvBurner();

// The RISC-V chips: the test under OPTION BYTES, downloads to a TQ only,
// binary images only, no code editor, and a serial port as the link.
inline constexpr BurnerCapabilities kRsicvCapabilities = [] {
    BurnerCapabilities c;
    c.optionBytes = kOpTest;
    c.optionBytesText = IDS_MENU_OTP_TEST;
    c.downloadNeedsTq = true;
    c.resetConfigInProduction = true;
    c.editCode = false;
    c.hexImages = false;
    c.serialPorts = true;
    return c;
}();

// A chip choice that switches to RISC-V leaves the family pane blank.
inline constexpr BurnerFamilyFiles kRsicvFamilyFiles{
    .deviceFile = "RSICV/%s.ini",
    .paneZh = "RSICV 烧录",
    .paneEn = "RSICV Program",
    .paneOnChipChoice = false,
    .suffixKey = "Suffix_Rsicv",
    .suffixDefault = "qvf",
    .openOrder = 3,
    .checksumCaptions = g_strRiscvChecksumItem,
    .fuzzName = "rsicv",
};

// Areas of the chip, in the order of the device file's sections.
enum RsicvArea : size_t { kRsicvAreaFlash = 0, kRsicvAreaOtp = 1, kRsicvAreaRam = 2 };

// The profile keys of the remembered read addresses.
inline constexpr const char* kRsicvReadArrayPattern = "RsicvReadArr%d";
inline constexpr uint32_t kRsicvFlashBase = 0x10000000;
inline constexpr uint32_t kRsicvOtpBase = 0x1F800000;
inline constexpr uint32_t kRsicvRamBase = 0x20000000;
inline constexpr uint32_t kRsicvSerialAddress = 0x1F803F10;
inline constexpr uint32_t kRsicvCodeSize = 0x100000;

// Fields of ArmChipConfig only these chips use, by offset (little-endian).
inline constexpr size_t kRsicvChipId = 112;
inline constexpr size_t kRsicvChipIdAddress = 116;
inline constexpr size_t kRsicvLoaderAddress = 125;
inline constexpr size_t kRsicvReconnect = 137;

// Memory-type byte values.
inline constexpr uint8_t kRsicvRam = 0;
inline constexpr uint8_t kRsicvFlash = 1;
inline constexpr uint8_t kRsicvOtp = 2;

// The serial number after one chip: the step added, or taken away when the
// step's sign bit (bit 3 of the flags) is set; carries and borrows run
// through all 64 bits.
uint64_t NextRsicvSerial(uint64_t serial, uint16_t step, uint8_t serialFlags);

// The 14-byte request that asks the chip's checksum program for the CRC of
// `length` bytes (low 24 bits) at `address`.
std::array<uint8_t, 14> RsicvChecksumRequest(bool flash, uint32_t length, uint32_t address);

class CRsicvBurner : public CArmBurner {
public:
    explicit CRsicvBurner(ProfileStore& profile);
    ~CRsicvBurner() override;

    // ---- CBurner operations
    bool AfterProgram() override;
    bool AutoProgram() override;
    bool Read(uint32_t startAddress, uint8_t* buffer, size_t length, int flag) override;
    bool Erase() override;
    // The window offers no blank check on these chips.
    bool BlankCheck() override { return true; }
    bool Program() override;
    bool Verify() override;
    bool RunTest() override;
    // As the ARM project, with the loader area in place of the device
    // information's last 512 bytes; the burn-file list is emptied.
    bool OpenProject(const std::string& path) override;
    LoadResult LoadCode(const std::string& path) override;
    bool SaveCode(const std::string& path, int image) override;
    // Missing keys give their defaults; a missing device file is refused
    // with a log line and leaves the records as they were.
    bool LoadConfig(const std::string& deviceFolder, bool reset) override;
    bool ShowSettings() override;
    void RefreshView() override;
    void UpdateChecksums() override;
    int ResetConfig(int flag) override;
    BurnerMenuFacts MenuFacts() const override;
    BurnerCapabilities Capabilities() const override { return kRsicvCapabilities; }
    void SelectSerialPort(const std::string& friendlyName) override;
    void UseSerialLink(bool serial) override;
    // The chip's supply is the programmer's business here.
    bool ConfigureVdd() override { return true; }

    // ---- ARM operations replaced
    void ResetBuffers() override;
    uint32_t GetReadSize() override;
    void FillReadAddressCombo() override;

    // ---- images
    // One file of the burn-file list at `startAddress` in the area of
    // `memoryType`. False, with the message box or a log line, for an
    // unreadable or oversized file, a start outside the area or the image,
    // and a range that overlaps (or touches) one loaded before.
    bool LoadCodeAt(const std::string& path, uint32_t startAddress, uint8_t memoryType);
    bool LoadArea512(const std::string& path);
    bool LoadChecksumImage(const std::string& path);

    // ---- chip steps of the automatic operation
    bool WriteImage();
    bool ChecksumTest();

    // ---- state
    std::vector<RsicvBurnFile>& BurnFiles() { return m_burnFiles; }
    std::vector<uint8_t>& LoaderArea() { return m_loader; }
    std::vector<uint8_t>& ChecksumImageArea() { return m_checksumImage; }
    uint32_t AreaStart(RsicvArea area) const { return m_areaStart[area]; }
    bool AreaValid(RsicvArea area) const { return m_areaValid[area] != 0; }
    CRsicvUsbPack& RsicvLink();
    // Waits for the memory view's text (tests; never on the UI thread).
    void WaitViewIdle();
    bool ViewIdle() const { return !m_refresher || m_refresher->Idle(); }
    // The checksum-image file of this chip in Burnfiles.
    std::string ChecksumImagePath() const;

protected:
    std::vector<uint8_t> BuildProjectImage() override;
    // 32-byte programmer reports out, the library's reads back.
    std::unique_ptr<ProgrammerMemoryLink> LimitMemory() override;
    uint32_t DownloadLength() const override;
    bool WriteProjectMemory(uint32_t length) override;

private:
    uint32_t field(size_t offset, size_t width = 4) const;
    void setField(size_t offset, size_t width, uint32_t value);
    // Reads a code file into a staging area of `size` bytes filled with
    // 0xFF; the length placed, 0 (logged) when refused.
    size_t stageFile(const std::string& path, std::vector<uint8_t>& staging, size_t size);
    // A FLASH block XOR-ed with the encryption word when the chip asks for it.
    std::vector<uint8_t> outgoing(const uint8_t* data, size_t count) const;
    bool encrypting() const;
    bool writeBlocks(const char* step, uint32_t length, bool withTail);
    bool writeSerialNumber();
    bool connectChip(const char* step, bool powerCycle);
    bool switchToFastBaud(const char* step);
    bool checkChipId(const char* step);
    bool sendChecksumRequest(std::array<uint8_t, 64>& reply);
    void logStep(const char* chinese, const char* english) const;
    std::string devicePath() const;

    std::vector<uint8_t> m_loader;
    std::vector<uint8_t> m_checksumImage;
    std::string m_folder;
    std::array<uint32_t, 3> m_areaStart{};
    std::array<uint8_t, 3> m_areaValid{};
    uint32_t m_baud = CRsicvUsbPack::kDefaultBaud;
    std::vector<RsicvBurnFile> m_burnFiles;
    std::vector<std::pair<uint32_t, uint32_t>> m_loadedRanges;
    uint32_t m_readStart = 0;
    uint32_t m_readSize = 0;
    bool m_loaded = false;
    std::string m_refusal;
    MainWindowServices* m_viewWindow = nullptr;
    std::unique_ptr<MemoryViewRefresher> m_refresher;
};

}  // namespace quenlor
