// The RISC-V project file and download: the ARM project's layout and order,
// with the loader area in the project and the programmer's own 32-byte
// reports for its memory.
#include <algorithm>
#include <cstring>

#include "platform/crc16.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

namespace {

constexpr uint32_t kReportPiece = 32;
constexpr uint32_t kPosition = 1024;
constexpr uint32_t kLoaderAddress = 7680;
constexpr uint32_t kCodeAddress = 0x20000;
constexpr uint32_t kChecksumImageAddress = 0x1FB800;

uint32_t roundUp32(uint32_t value) { return (value + kReportPiece - 1) / kReportPiece * kReportPiece; }

// Writes go out as the programmer's 32-byte reports; reads come back
// through the library's programmer-memory read.
class RsicvProgrammerMemory final : public ProgrammerMemoryLink {
public:
    explicit RsicvProgrammerMemory(CUsbPackage& link) : link_(link) {}
    bool read(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) override {
        return link_.ReadFlash(address, buffer, length, timeoutMs) != 0;
    }
    bool write(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) override {
        for (uint32_t done = 0; done < length; done += kReportPiece) {
            if (link_.WriteFlash(address + done, data + done, std::min(kReportPiece, length - done), timeoutMs) == 0)
                return false;
        }
        return true;
    }

private:
    CUsbPackage& link_;
};

}  // namespace

// Builds the ARM project image first, then overlays the whole m_loader buffer, not just the
// loader's stated length, at kRsicvProjectLoaderAt, so the loader area always has the buffer's
// full size in the project.
std::vector<uint8_t> CRsicvBurner::BuildProjectImage() {
    std::vector<uint8_t> image = CArmBurner::BuildProjectImage();
    std::copy(m_loader.begin(), m_loader.end(), image.begin() + kRsicvProjectLoaderAt);
    return image;
}

bool CRsicvBurner::OpenProject(const std::string& path) {
    const std::optional<std::vector<uint8_t>> image = ReadProjectImage(path);
    if (!image) return FailOpen();
    const uint8_t* plain = image->data();
    std::string name;
    const std::optional<ArmChipConfig> opened = ProjectConfig(*image, m_folder, "RSICV/", name);
    if (!opened) return FailOpen();
    const ArmChipConfig& config = *opened;
    // A field the config cannot give reads as 0 here, so a missing loader length gives an empty
    // loader span whose CRC is checked like any other.
    const auto get = [&config](size_t offset, size_t width) { return config.Get(offset, width, false).value_or(0); };
    const uint32_t loaderLength = get(kRsicvLoaderLength, 4);
    // The lengths are bounded before any of them is used: the loader length then sizes the span
    // that the CRC covers.
    if (config.boundCount > kArmMaxBoundIds || loaderLength > kRsicvLoaderSize ||
        get(kRsicvImageLength1K, 4) > kRsicvCodeSize || get(kRsicvImageLength32, 4) > kRsicvCodeSize) {
        LogLine(Text(IDS_FILE_FORMAT_INCORRECT));
        return FailOpen();
    }
    const std::span<const uint8_t> loader(plain + kRsicvProjectLoaderAt, loaderLength);
    // The CRC-16/XMODEM covers only the first loaderLength bytes of the loader area and is
    // compared with the project's 2-byte stored value.
    if (crc16Xmodem(loader) != get(kRsicvLoaderCrc, 2)) {
        LogLine("bootloader CRC检验失败");
        return FailOpen();
    }

    // Order matters: the records come first, then the full loader area into m_loader, then the
    // tail, and only after all of them are taken does the chip name change.
    TakeProjectRecords(plain, config);
    std::copy_n(plain + kRsicvProjectLoaderAt, m_loader.size(), m_loader.begin());
    TakeProjectTail(plain);
    m_strChipName = name;
    SetChipName(name);
    // The project is the image now: no file of the list is loaded.
    m_burnFiles.clear();
    m_loadedRanges.clear();
    // A LoadConfig failure still fails the open, though the project's records, loader and name
    // have already been taken.
    if (!LoadConfig(m_folder, false)) return FailOpen();
    ApplyOpenedMode();
    return true;
}

std::unique_ptr<ProgrammerMemoryLink> CRsicvBurner::LimitMemory() {
    return std::make_unique<RsicvProgrammerMemory>(RsicvLink());
}

// The download length is the project's 32-byte-rounded image length, clamped to the code area; for
// example, a stored length larger than kRsicvCodeSize downloads kRsicvCodeSize bytes.
uint32_t CRsicvBurner::DownloadLength() const { return std::min(field(kRsicvImageLength32), kRsicvCodeSize); }

bool CRsicvBurner::WriteProjectMemory(uint32_t length) {
    struct Block {
        uint32_t address;
        const uint8_t* data;
        uint32_t size;
        int firstPosition;  // -1: the block moves no position
    };
    const uint32_t loaderLength = std::min<uint32_t>(field(kRsicvLoaderLength), kRsicvLoaderSize);
    // The checksum image is rounded up to whole reports before clamping; for example, a stored
    // length of 100 writes 128 bytes.
    const uint32_t checksumLength =
        std::min<uint32_t>(roundUp32(field(kRsicvChecksumImageLength)), kRsicvChecksumImageSize);
    // Blocks go out in this order, each in 32-byte reports. Positions advance one per 1024 bytes
    // from firstPosition; a 6 KB code block, for example, moves positions 8 through 13.
    const Block blocks[] = {
        {0, reinterpret_cast<const uint8_t*>(&Config()), sizeof(ArmChipConfig), 0},
        {3072, OptionData().data(), kArmOptionDataSize, 3},
        {4096, reinterpret_cast<const uint8_t*>(&DeviceInfo()), kArmProjectDeviceInfoCopied, 4},
        {kLoaderAddress, m_loader.data(), loaderLength, -1},
        {kCodeAddress, CodeImage().data(), length, 8},
        {kChecksumImageAddress, m_checksumImage.data(), checksumLength, -1},
    };
    CRsicvUsbPack& link = RsicvLink();
    for (const Block& b : blocks) {
        for (uint32_t offset = 0; offset < b.size; offset += kReportPiece) {
            if (link.WriteFlash(b.address + offset, b.data + offset, std::min(kReportPiece, b.size - offset), 0) ==
                0) {
                LogLine(Text(IDS_WRITE_FLASH_FAILED));
                // The first refused report stops the whole write, and the blocks and pieces before
                // it stay written.
                return KeepCallCause();
            }
            // Progress is set after each report, so it only steps when a piece's offset crosses a
            // 1024-byte mark. The loader and checksum blocks never move it.
            if (b.firstPosition >= 0) ProgressPos(b.firstPosition + static_cast<int>(offset / kPosition));
        }
    }
    return true;
}

}  // namespace quenlor
