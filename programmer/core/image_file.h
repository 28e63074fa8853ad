#pragma once
// Firmware image files: Intel HEX (16-bit or 32-bit addressing) and raw
// binary. The caller owns the image buffer; a read places bytes at the
// offsets the file gives and never writes outside the buffer. A read that
// fails leaves the buffer exactly as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace quenlor {

struct ImageFileError {
    std::string message;
    size_t line = 0;  // 1-based line of a HEX file the message is about; 0: none

    // "line N: message", or the message alone.
    std::string describe() const;
};

// What a HEX writer leaves out: 16-byte chunks made only of one fill byte,
// or only of one 16-bit word stored low byte first (the blank word of a chip
// with 14- or 16-bit words). A byte is the word with both halves alike.
class HexBlank {
public:
    HexBlank(uint8_t fillByte) : low_(fillByte), high_(fillByte) {}
    static HexBlank Word(uint16_t word) {
        return HexBlank(static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8));
    }
    // `chunk` starts at an even image offset.
    bool Covers(std::span<const uint8_t> chunk) const;

private:
    HexBlank(uint8_t low, uint8_t high) : low_(low), high_(high) {}
    uint8_t low_;
    uint8_t high_;
};

class CPFile {
public:
    virtual ~CPFile() = default;

    // A CHexFile for a name ending in ".hex", a CBinFile for ".bin" (lower
    // case only, as the design's factory matches), else null. Only the end
    // of the name decides, never a folder: "/d/hexfiles/a.bin" is binary.
    static std::unique_ptr<CPFile> Create(const std::string& path);

    // Returns the highest end offset of the bytes placed; 0 when nothing was
    // placed or on failure (LastError says why). `addr32` picks linear
    // addressing, whose offsets are counted from `base`. A HEX file that
    // placed bytes but has no end record loads, with one stamped warning in
    // the log.
    virtual size_t Read(std::span<uint8_t> buffer, const std::string& path, bool addr32, uint32_t base) = 0;

    // Writes the image through a temp file renamed over `path`. A HEX writer
    // leaves out 16-byte chunks made only of `skipFill` (what the reading side
    // fills its buffer with; none: every chunk is written), so a save and
    // reload into a buffer filled with it gives the same image. With
    // `addr32` the image lies at `base`.
    virtual bool Write(std::span<const uint8_t> image, const std::string& path, bool addr32, uint32_t base,
                       std::optional<HexBlank> skipFill) = 0;

    const ImageFileError& LastError() const { return error_; }

protected:
    bool fail(std::string message, size_t line = 0);

    ImageFileError error_;
};

class CHexFile final : public CPFile {
public:
    size_t Read(std::span<uint8_t> buffer, const std::string& path, bool addr32, uint32_t base) override;
    bool Write(std::span<const uint8_t> image, const std::string& path, bool addr32, uint32_t base,
               std::optional<HexBlank> skipFill) override;

    // 16-bit addressing: offsets are the records' load addresses. Extended
    // address records with a non-zero value are refused, not folded onto
    // low addresses.
    size_t Read16(std::span<uint8_t> buffer, const std::string& path);
    // 32-bit addressing: every record must lie at or above `base`
    // (the first record is then an extended linear address record).
    size_t Read32(std::span<uint8_t> buffer, const std::string& path, uint32_t base);

    // The name gets ".hex" unless it already ends with it (lower case: a
    // name the factory would not take back gets it). Images above
    // 64 KB need 32-bit addressing and are refused.
    bool Write16(std::span<const uint8_t> image, const std::string& path, std::optional<HexBlank> skipFill);
    // The name is used unchanged.
    bool Write32(std::span<const uint8_t> image, const std::string& path, uint32_t base,
                 std::optional<HexBlank> skipFill);
};

class CBinFile final : public CPFile {
public:
    // The whole file into the buffer's start; a file larger than the buffer
    // is refused. `addr32` and `base` are not used.
    size_t Read(std::span<uint8_t> buffer, const std::string& path, bool addr32, uint32_t base) override;
    // Every byte of the image; `addr32`, `base` and `skipFill` are not used.
    bool Write(std::span<const uint8_t> image, const std::string& path, bool addr32, uint32_t base,
               std::optional<HexBlank> skipFill) override;
};

// The messages of the 32-bit reader's two address checks.
std::string hexStartAddressMessage(uint32_t base);
inline constexpr const char* kHexBeyondRomMessage = "hex文件code地址存在问题，超出了芯片ROM大小";

}  // namespace quenlor
