#pragma once
// Download limits kept in a stand-alone programmer's own memory. A limited
// project or burn file may be downloaded a set number of times into each
// programmer; the programmer counts the downloads of every limited file it
// has seen in two reserved areas:
//
//   count area  1 KB at 0x1CC00   byte i: downloads left for stamp entry i
//                                  (0 and 0xFF: none left)
//   stamp area  up to 4 KB         word 0: byte offset of the entry written
//               at 0x1D000         last (0xFFFFFFFF, erased, counts as 0);
//                                  word i: the time stamp of a limited file
//
// Both areas may sit after a bank offset. The burners keep a working copy
// (LimitAreaImage) which CheckDownloadLimit fills and charges and
// WriteLimitArea puts back once the programmer's project memory was erased;
// PutBack writes a copy it holds again when a download fails in between.
// How a family moves the areas and what it says are its own rules
// (LimitAreaRules), which it gives beside its burner.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/language.h"

namespace quenlor {

class CUsbPackage;

inline constexpr uint32_t kLimitCountAddress = 0x1CC00;
inline constexpr uint32_t kLimitStampAddress = 0x1D000;
inline constexpr uint32_t kLimitCountAreaSize = 1024;
// The most a family's stamp area holds.
inline constexpr uint32_t kLimitStampAreaSize = 4096;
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

// How one family moves the areas and what it says. A text is a format in
// both languages; a logged text reaches the log pane here, the others stay
// in message() for the caller to log.
struct LimitAreaRules {
    uint32_t stampAreaSize = kLimitStampAreaSize;  // a multiple of 4, at most kLimitStampAreaSize
    bool stampsFirst = false;                      // order of the reads in CheckDownloadLimit
    uint32_t checkReadTimeoutMs = 2000;            // CheckDownloadLimit reads 32-byte pieces
    uint32_t writePiece = 32;
    uint32_t writeTimeoutMs = 2000;
    uint32_t readBackPiece = 32;
    uint32_t readBackTimeoutMs = 2000;
    // A limited file without a time stamp passes without touching the area.
    bool unstampedFilePasses = false;
    // CheckBoundUid logs each id it compares and says nothing of a mismatch.
    bool listsBoundIds = false;
    bool leftLogged = false;
    bool failuresLogged = true;  // every refusal and failure
    TextPair left{};             // "%d" the limit, "%d" the downloads left
    TextPair exhausted{};        // "%d" the limit where exhaustedCarriesLimit
    bool exhaustedCarriesLimit = false;
    TextPair readFailed{};       // "%04X" the address, "%04X" the size
    TextPair writeFailed{};      // "%04X" the address, "%04X" the size
    TextPair verifyFailed{};     // "%04X" the address, "%08X" written, "%08X" read
    TextPair uidNotBound{};
};

// Whether the areas of `rules` fit the working copy: each family asserts it
// of its own.
constexpr bool fitsLimitArea(const LimitAreaRules& rules) {
    return rules.stampAreaSize >= 8 && rules.stampAreaSize % 4 == 0 && rules.stampAreaSize <= kLimitStampAreaSize &&
           rules.writePiece > 0 && rules.readBackPiece > 0;
}

// The last usable stamp entry under a family's rules.
inline size_t lastStampEntry(const LimitAreaRules& rules) { return rules.stampAreaSize / 4 - 1; }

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

// Which copy of the areas PutBack writes: as CheckDownloadLimit read them, or
// as it charged them.
enum class LimitCopy { AsRead, Charged };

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
    // `rules` are the family's (fitsLimitArea); `langId` picks the
    // texts; `bankOffset` moves both areas.
    ProgrammerLimitArea(const LimitAreaRules& rules, int langId, uint32_t bankOffset = 0);

    const LimitAreaRules& rules() const { return rules_; }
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
    // beyond the area is refused. OTP tests ids its own way.
    bool CheckBoundUid(std::span<const uint8_t> idArea, size_t count, const ProgrammerUid& programmerId);
    bool CheckBoundUid(std::span<const ProgrammerUid> boundIds, const ProgrammerUid& programmerId);
    // Writes the working copy back, area by area, each read back and compared;
    // for a programmer whose project memory was erased since the check.
    bool WriteLimitArea(ProgrammerMemoryLink& memory);
    // Writes back only the pieces the check changed (none for a file without
    // a limit), each read back and compared; for a programmer whose memory
    // still holds the areas as read.
    bool WriteLimitChanges(ProgrammerMemoryLink& memory);
    // One series putting a copy the last passed check left back: both areas
    // written, then both read back and compared, so that a programmer whose
    // read-backs fail still gets the whole copy. It never reads to charge
    // again. False at the first failure, whose text is left in message(),
    // never logged: the caller tells it, after the failure that called for it.
    bool PutBack(ProgrammerMemoryLink& memory, LimitCopy copy);

    // The text the last operation composed, for its caller to log where the
    // family does not log it here.
    const std::string& message() const { return message_; }

private:
    std::string text(const TextPair& pair) const;
    void report(std::string text, bool logged);
    bool readArea(ProgrammerMemoryLink& memory, uint32_t address, uint8_t* buffer, uint32_t size,
                  uint32_t piece, uint32_t timeoutMs);
    bool writeArea(ProgrammerMemoryLink& memory, uint32_t address, const uint8_t* data, uint32_t size);
    bool writePieces(ProgrammerMemoryLink& memory, uint32_t address, const uint8_t* data, uint32_t size);
    bool verifyArea(ProgrammerMemoryLink& memory, uint32_t address, const uint8_t* data, uint32_t size);
    bool writeChangedPieces(ProgrammerMemoryLink& memory, uint32_t address, const uint8_t* data,
                            const uint8_t* asRead, uint32_t size);

    LimitAreaRules rules_;
    int langId_;
    uint32_t bankOffset_;
    LimitAreaImage image_{};
    LimitAreaImage asRead_{};
    bool charged_ = false;  // the last check passed: the copy may go back
    bool quiet_ = false;    // failures stay in message_ however the family logs them
    std::string message_;
};

}  // namespace quenlor
