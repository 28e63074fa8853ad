#pragma once
// The one Intel HEX record parser of the project, and a file-level reader on
// top of it. Both 16-bit (segment) and 32-bit (linear) addressing are
// understood; what to do with the data is the caller's business.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor::intel_hex {

enum class RecordType : uint8_t {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegmentAddress = 0x02,
    StartSegmentAddress = 0x03,
    ExtendedLinearAddress = 0x04,
    StartLinearAddress = 0x05,
};

// Compact: ":LLAAAATTDD..CC". Spaced: the same fields with blanks between
// them, as some older tools wrote them (": 10 0000 00 DD..CC").
enum class Layout { Compact, Spaced };

struct Record;
bool parseRecord(std::string_view line, Record& out, std::string* error, Layout layout);

// A record's data bytes, held in place: a record holds at most 255 of them,
// so parsing one never allocates. The parser decodes the whole record here
// (count, address and type before the data, the checksum after), so the data
// is never copied.
class RecordBytes {
public:
    static constexpr size_t kCapacity = 255;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* data() const { return record_.data() + kHead; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    uint8_t operator[](size_t i) const { return data()[i]; }

    void assign(const uint8_t* bytes, size_t count);

    friend bool operator==(const RecordBytes& a, const RecordBytes& b);
    friend bool operator==(const RecordBytes& a, const std::vector<uint8_t>& b);

private:
    friend bool parseRecord(std::string_view line, Record& out, std::string* error, Layout layout);
    static constexpr size_t kHead = 4;

    size_t size_ = 0;
    std::array<uint8_t, kHead + kCapacity + 1> record_;
};

struct Record {
    RecordType type = RecordType::Data;
    uint16_t offset = 0;  // the record's 16-bit address field
    RecordBytes data;     // count bytes
};

// Parses one record line (without its line end; trailing blanks are allowed).
// Checks the leading ':', that only hex digits follow, their even count, that
// the pair count is the byte count plus 5, the checksum, the record type and
// the fixed lengths of the address records. On failure returns nullopt and a
// message in `error`.
std::optional<Record> parseRecord(std::string_view line, std::string* error = nullptr,
                                  Layout layout = Layout::Compact);
// The same checks into the caller's record, for readers that reuse one
// record for every line. False (with `error`) on failure; `out` is then
// unspecified.
bool parseRecord(std::string_view line, Record& out, std::string* error, Layout layout = Layout::Compact);

struct ReaderOptions {
    Layout layout = Layout::Compact;
    // A line with a blank right after the ':' switches to the spaced layout
    // for that line and every later one.
    bool detectSpacedLayout = false;
    // For readers of images with 16-bit addresses: an extended address
    // record with a non-zero base ends the reading as a bad record, so no
    // data is placed at an address the file did not mean.
    bool refuseExtendedBase = false;
};

enum class ReadEnd {
    EndRecord,   // an end-of-file record was read
    EndOfText,   // the text ended without one
    NotARecord,  // a line that does not begin with ':'
    BadRecord,   // a record that failed its checks
    Stopped,     // the data callback asked to stop
};

struct ReadResult {
    ReadEnd end = ReadEnd::EndOfText;
    size_t line = 0;     // 1-based line where reading ended (0: empty text)
    std::string error;   // "line N: ..." for NotARecord and BadRecord
    std::optional<uint32_t> startAddress;  // from a type 03 or 05 record
};

// Called for every data record with its absolute address (extended segment
// base * 16 or extended linear base << 16, plus the record's offset) and its
// 1-based line number. Returning false stops the reading.
using DataHandler = std::function<bool(uint32_t address, const Record& record, size_t line)>;

// Reads records line by line until the end-of-file record.
ReadResult read(std::string_view text, const DataHandler& onData, const ReaderOptions& options = {});

// The longest record line, without a line end: ':' and 5 + 255 byte pairs.
inline constexpr size_t kMaxRecordChars = 1 + 2 * (5 + 255);

// Writes one compact record line with its checksum, without a line end, at
// `out` (room for kMaxRecordChars) and returns the end. At most 255 data bytes.
char* formatRecordInto(char* out, RecordType type, uint16_t offset, const uint8_t* data, size_t size);

// The same as a string.
std::string formatRecord(RecordType type, uint16_t offset, std::string_view data);

// One data record line, with its CR LF, of the usual 16 bytes.
inline constexpr size_t kDataLineChars = 1 + 2 * (5 + 16) + 2;

// Writes `size` bytes as data record lines ending in CR LF, 16 bytes to a
// record (the last one may hold fewer), the first at `offset` and each
// further one 16 on; `offset + size` must not pass 0x10000. Needs room for
// kDataLineChars per record at `out`; returns the end.
char* formatDataLinesInto(char* out, uint16_t offset, const uint8_t* data, size_t size);

}  // namespace quenlor::intel_hex
