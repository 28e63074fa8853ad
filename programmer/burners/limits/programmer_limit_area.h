#pragma once
// Download limits kept in a stand-alone programmer's own memory. A limited
// project or burn file may be downloaded a set number of times into each
// programmer; the programmer counts the downloads of every limited file it
// has seen in two reserved areas:
//
//   count area  1 KB at 0x1CC00   byte i: downloads left for stamp entry i
//                                  (0 and 0xFF: none left)
//   stamp area  4 KB at 0x1D000   word 0: byte offset of the entry written
//               (3 KB for OTP)     last (0xFFFFFFFF, erased, counts as 0);
//                                  word i: the time stamp of a limited file
//
// Both areas sit after the Flash family's bank offset. The burners keep a
// working copy (LimitAreaImage) which CheckDownloadLimit fills and charges
// and WriteLimitArea puts back once the programmer's project memory was
// erased.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quenlor {

class CUsbPackage;

// OTP covers MTP too: the MTP burner inherits the OTP operations.
enum class LimitFamily { Arm, Flash, Otp };

inline constexpr uint32_t kLimitCountAddress = 0x1CC00;
inline constexpr uint32_t kLimitStampAddress = 0x1D000;
inline constexpr uint32_t kLimitCountAreaSize = 1024;
inline constexpr uint32_t kLimitStampAreaSize = 4096;
inline constexpr uint32_t kOtpLimitStampAreaSize = 3072;
inline constexpr size_t kProgrammerUidSize = 12;

using ProgrammerUid = std::array<uint8_t, kProgrammerUidSize>;

// The working copy of both areas, in programmer byte order.
struct LimitAreaImage {
    std::array<uint8_t, kLimitCountAreaSize> counts;
    std::array<uint8_t, kLimitStampAreaSize> stamps;

    // As read from erased memory.
    void clear();
    uint32_t nextEntryOffset() const { return stampWord(0); }
    uint32_t stampWord(size_t entry) const;
    void setStampWord(size_t entry, uint32_t value);
};
static_assert(sizeof(LimitAreaImage) == kLimitCountAreaSize + kLimitStampAreaSize);
static_assert(offsetof(LimitAreaImage, counts) == 0);
static_assert(offsetof(LimitAreaImage, stamps) == kLimitCountAreaSize);
// The two areas lie back to back in the programmer, below the Flash option
// block at 0x1E000.
static_assert(kLimitCountAddress + kLimitCountAreaSize == kLimitStampAddress);
static_assert(kLimitStampAddress + kLimitStampAreaSize <= 0x1E000);

// Stamp area size and last usable entry of a family.
uint32_t stampAreaSize(LimitFamily family);
inline size_t lastStampEntry(LimitFamily family) { return stampAreaSize(family) / 4 - 1; }

// Seconds since 1970, low 32 bits, from the process clock: the stamp that
// names a limited file.
uint32_t currentLimitStamp();

// One transfer to or from the programmer's memory; true when it went through.
class ProgrammerMemoryLink {
public:
    virtual ~ProgrammerMemoryLink() = default;
    virtual bool read(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) = 0;
    virtual bool write(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) = 0;
};

// Through the hardware library's programmer-memory calls of the link.
class UsbPackageProgrammerMemory final : public ProgrammerMemoryLink {
public:
    explicit UsbPackageProgrammerMemory(CUsbPackage& link) : link_(link) {}
    bool read(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) override;
    bool write(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) override;

private:
    CUsbPackage& link_;
};

// What a limited file says of itself.
struct LimitFile {
    uint8_t downloadLimit = 0;  // 0: unlimited
    uint32_t timeStamp = 0;
};

// The first `count` ids of a list kept as 12-byte records in `area`; none
// when the count asks for more than the area holds.
std::optional<std::vector<ProgrammerUid>> boundUidList(std::span<const uint8_t> area, size_t count);

// The programmer's id as the link reports it, asked twice; none when it does
// not answer (a silent programmer has no id, not an id of zeros) or when the
// two answers differ (`disagreed` then set): a garbled reply must never bind
// a download to a wrong id.
std::optional<ProgrammerUid> readProgrammerUid(CUsbPackage& link, bool* disagreed = nullptr);

class ProgrammerLimitArea {
public:
    // `langId` picks the texts; `bankOffset` moves both areas (Flash).
    ProgrammerLimitArea(LimitFamily family, int langId, uint32_t bankOffset = 0);

    LimitFamily family() const { return family_; }
    void setLangId(int langId) { langId_ = langId; }
    void setBankOffset(uint32_t offset) { bankOffset_ = offset; }
    uint32_t bankOffset() const { return bankOffset_; }

    // The working copy; ARM keeps it in its project file.
    LimitAreaImage& image() { return image_; }
    const LimitAreaImage& image() const { return image_; }

    // Reads both areas and charges this download to `file`. False when a read
    // fails, two reads of the areas disagree (a reply that cannot be trusted
    // is never written back), the file's downloads are used up or the area is
    // damaged; only the working copy changes.
    bool CheckDownloadLimit(ProgrammerMemoryLink& memory, const LimitFile& file);
    // Whether `programmerId` is among the first `count` ids kept as 12-byte
    // records in `idArea` (every programmer when there are none). A count
    // beyond the area is refused. Not for OTP, which tests ids its own way.
    bool CheckBoundUid(std::span<const uint8_t> idArea, size_t count, const ProgrammerUid& programmerId);
    bool CheckBoundUid(std::span<const ProgrammerUid> boundIds, const ProgrammerUid& programmerId);
    // Writes the working copy back, area by area, each read back and compared;
    // for a programmer whose project memory was erased since the check.
    bool WriteLimitArea(ProgrammerMemoryLink& memory);
    // Writes back only the pieces the check changed (none for a file without
    // a limit), each read back and compared; for a programmer whose memory
    // still holds the areas as read.
    bool WriteLimitChanges(ProgrammerMemoryLink& memory);

    // The text the last operation composed, for its caller to log where the
    // family does not log it here.
    const std::string& message() const { return message_; }

private:
    struct Rules;
    const Rules& rules() const;
    void report(std::string text, bool logged);
    bool readArea(ProgrammerMemoryLink& memory, uint32_t address, uint8_t* buffer, uint32_t size,
                  uint32_t piece, uint32_t timeoutMs);
    bool writeArea(ProgrammerMemoryLink& memory, uint32_t address, const uint8_t* data, uint32_t size);
    bool writeChangedPieces(ProgrammerMemoryLink& memory, uint32_t address, const uint8_t* data,
                            const uint8_t* asRead, uint32_t size);

    LimitFamily family_;
    int langId_;
    uint32_t bankOffset_;
    LimitAreaImage image_{};
    LimitAreaImage asRead_{};
    bool charged_ = false;  // the last check passed: the copy may go back
    std::string message_;
};

}  // namespace quenlor
