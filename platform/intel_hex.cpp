#include "intel_hex.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "own_texts.h"
#include "string_util.h"

namespace quenlor::intel_hex {
namespace {

// Sixteen bytes or characters at a time: the usual record holds 16 data
// bytes, and a large image has a million such records.
using Lanes = uint8_t __attribute__((vector_size(16)));
using SignedLanes = int8_t __attribute__((vector_size(16)));

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

long decodeFailure(std::string* error, std::string message) {
    fail(error, std::move(message));
    return -1;
}

std::string notAHexDigit(char c) { return ownText(IDS_HEX_NOT_A_DIGIT, {std::string_view(&c, 1)}); }

// Count, address, type, 255 data bytes and the checksum.
constexpr size_t kMaxRecordBytes = 5 + RecordBytes::kCapacity;

// The low 8 bits of the sum of the 16 lanes, as a checksum adds: eight
// lanes of two lanes' sums (wrapping), then four 16-bit lanes of those,
// gathered by one multiplication.
[[gnu::always_inline]] inline uint8_t laneSum(Lanes lanes) {
    const Lanes zero{};
    const Lanes pairs =
        lanes + __builtin_shufflevector(lanes, zero, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 16, 16, 16, 16, 16, 16);
    uint64_t eight;
    std::memcpy(&eight, &pairs, sizeof eight);
    constexpr uint64_t kEven = 0x00FF00FF00FF00FF;
    const uint64_t four = (eight & kEven) + (eight >> 8 & kEven);
    return static_cast<uint8_t>(four * 0x0001000100010001 >> 48);
}

// The low 8 bits of the sum of `size` bytes, in blocks counted from the
// end: the decoder writes a record's last 16 bytes in one store, and a
// block read back across two stores would wait for both.
uint8_t byteSum(const uint8_t* bytes, size_t size) {
    Lanes blocks{};
    for (; size >= 16; size -= 16) {
        Lanes block;
        std::memcpy(&block, bytes + size - 16, sizeof block);
        blocks += block;
    }
    uint8_t sum = laneSum(blocks);
    for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

// Decodes 32 hex digits at `p` into 16 bytes at `out`; false, with `out`
// unspecified, unless all 32 are hex digits.
[[gnu::always_inline]] inline bool decodeHex16(const char* p, uint8_t* out) {
    SignedLanes first, second;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&second, p + 16, sizeof second);
    // Characters above 0x7F are negative here and fall outside both ranges;
    // only 'A'-'F' and 'a'-'f' are 'a'-'f' with the lower case bit set.
    const auto digit = [](SignedLanes c) {
        const SignedLanes lower = c | 0x20;
        return ((c >= '0') & (c <= '9')) | ((lower >= 'a') & (lower <= 'f'));
    };
    const SignedLanes valid = digit(first) & digit(second);
    uint64_t halves[2];
    std::memcpy(halves, &valid, sizeof halves);
    if ((halves[0] & halves[1]) != ~uint64_t{0}) return false;
    // A letter's low four bits are one to six: 9 more gives 10 to 15.
    const auto value = [](SignedLanes c) {
        return reinterpret_cast<Lanes>((c & 0xF) + ((c > '9') & 9));
    };
    const Lanes a = value(first);
    const Lanes b = value(second);
    const Lanes high = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const Lanes low = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const Lanes bytes = high << 4 | low;
    std::memcpy(out, &bytes, sizeof bytes);
    return true;
}

// Decodes the digit pairs after the ':' into `bytes` (at most kMaxRecordBytes
// are stored; the rest are only counted, so that every character is still
// checked). Returns the number of pairs, or -1 with `error` set.
long decodeCompact(const char* p, const char* end, uint8_t* bytes, std::string* error) {
    const char* const start = p;
    size_t n = 0;
    while (end - p >= 32 && n + 16 <= kMaxRecordBytes && decodeHex16(p, bytes + n)) {
        n += 16;
        p += 32;
    }
    // A shorter rest as the block that ends with the text: the digits it
    // shares with the block before decode the same again.
    const size_t rest = static_cast<size_t>(end - p);
    if (rest > 0 && rest < 32 && rest % 2 == 0 && end - start >= 32 && n + rest / 2 <= kMaxRecordBytes &&
        decodeHex16(end - 32, bytes + n + rest / 2 - 16))
        return static_cast<long>(n + rest / 2);
    while (end - p >= 2) {
        const int high = hexDigitValue(p[0]);
        const int low = hexDigitValue(p[1]);
        if ((high | low) < 0) break;
        if (n < kMaxRecordBytes) bytes[n] = static_cast<uint8_t>(high << 4 | low);
        ++n;
        p += 2;
    }
    if (p == end) return static_cast<long>(n);
    if (hexDigitValue(p[0]) < 0) return decodeFailure(error, notAHexDigit(p[0]));
    if (end - p >= 2) return decodeFailure(error, notAHexDigit(p[1]));
    return decodeFailure(error, ownText(IDS_HEX_ODD_DIGITS));
}

long decodeSpaced(const char* p, const char* end, uint8_t* bytes, std::string* error) {
    size_t n = 0;
    int high = -1;
    for (; p != end; ++p) {
        if (isBlank(*p)) {
            if (high >= 0) return decodeFailure(error, ownText(IDS_HEX_BLANK_IN_PAIR));
            continue;
        }
        const int v = hexDigitValue(*p);
        if (v < 0) return decodeFailure(error, notAHexDigit(*p));
        if (high < 0) {
            high = v;
        } else {
            if (n < kMaxRecordBytes) bytes[n] = static_cast<uint8_t>(high << 4 | v);
            ++n;
            high = -1;
        }
    }
    if (high >= 0) return decodeFailure(error, ownText(IDS_HEX_ODD_DIGITS));
    return static_cast<long>(n);
}

}  // namespace

void RecordBytes::assign(const uint8_t* bytes, size_t count) {
    size_ = std::min(count, kCapacity);
    std::memcpy(record_.data() + kHead, bytes, size_);
}

bool operator==(const RecordBytes& a, const RecordBytes& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

bool operator==(const RecordBytes& a, const std::vector<uint8_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool parseRecord(std::string_view line, Record& out, std::string* error, Layout layout) {
    while (!line.empty() && (isBlank(line.back()) || line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty() || line.front() != ':') return fail(error, ownText(IDS_HEX_RECORD_NOT_A_RECORD));

    uint8_t* const bytes = out.data.record_.data();
    const char* const end = line.data() + line.size();
    const long decoded = layout == Layout::Spaced ? decodeSpaced(line.data() + 1, end, bytes, error)
                                                  : decodeCompact(line.data() + 1, end, bytes, error);
    if (decoded < 0) return false;
    const size_t size = static_cast<size_t>(decoded);
    if (size < 5) return fail(error, ownText(IDS_HEX_RECORD_TOO_SHORT));
    const size_t count = bytes[0];
    if (size != count + 5)
        return fail(error, ownText(IDS_HEX_COUNT_MISMATCH, {std::to_string(count)}));
    if (byteSum(bytes, size) != 0) return fail(error, ownText(IDS_HEX_CHECKSUM_MISMATCH));

    const uint8_t type = bytes[3];
    if (type > 5) return fail(error, ownText(IDS_HEX_UNKNOWN_TYPE, {std::to_string(type)}));
    static constexpr int kFixedLength[] = {-1, 0, 2, 4, 2, 4};
    if (kFixedLength[type] >= 0 && count != static_cast<size_t>(kFixedLength[type]))
        return fail(error, ownText(IDS_HEX_TYPE_LENGTH, {std::to_string(type)}));

    out.type = static_cast<RecordType>(type);
    out.offset = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
    out.data.size_ = count;
    return true;
}

std::optional<Record> parseRecord(std::string_view line, std::string* error, Layout layout) {
    Record r;
    if (!parseRecord(line, r, error, layout)) return std::nullopt;
    return r;
}

ReadResult read(std::string_view text, const DataHandler& onData, const ReaderOptions& options) {
    ReadResult result;
    Layout layout = options.layout;
    uint32_t base = 0;
    size_t pos = 0;
    size_t lineNo = 0;
    Record record;
    std::string error;
    auto end = [&](ReadEnd how, std::string message = {}) {
        result.end = how;
        result.line = lineNo;
        if (!message.empty()) result.error = ownText(IDS_HEX_AT_LINE, {std::to_string(lineNo), message});
        return result;
    };
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        if (line.empty() || line.front() != ':') return end(ReadEnd::NotARecord, ownText(IDS_HEX_LINE_NOT_A_RECORD));
        if (options.detectSpacedLayout && line.size() > 1 && isBlank(line[1])) layout = Layout::Spaced;

        if (!parseRecord(line, record, &error, layout)) return end(ReadEnd::BadRecord, error);
        const auto word = [&](size_t i) { return static_cast<uint32_t>(record.data[i] << 8 | record.data[i + 1]); };
        switch (record.type) {
            case RecordType::Data:
                if (onData && !onData(base + record.offset, record, lineNo)) return end(ReadEnd::Stopped);
                break;
            case RecordType::EndOfFile:
                return end(ReadEnd::EndRecord);
            case RecordType::ExtendedSegmentAddress:
            case RecordType::ExtendedLinearAddress:
                base = word(0) << (record.type == RecordType::ExtendedSegmentAddress ? 4 : 16);
                if (options.refuseExtendedBase && base != 0) {
                    char digits[16];
                    std::snprintf(digits, sizeof digits, "%X", unsigned(base));
                    return end(ReadEnd::BadRecord, ownText(IDS_HEX_BASE_BEYOND_16BIT, {digits}));
                }
                break;
            case RecordType::StartSegmentAddress:
                result.startAddress = (word(0) << 4) + word(2);
                break;
            case RecordType::StartLinearAddress:
                result.startAddress = word(0) << 16 | word(2);
                break;
        }
    }
    return end(ReadEnd::EndOfText);
}

namespace {

// "00" to "FF", two characters per byte value.
constexpr std::array<char, 512> kHexPairs = [] {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<char, 512> pairs{};
    for (size_t b = 0; b < 256; ++b) {
        pairs[2 * b] = kDigits[b >> 4];
        pairs[2 * b + 1] = kDigits[b & 0xF];
    }
    return pairs;
}();

// Writes 16 bytes as 32 hex digits at `out` and returns the low 8 bits of
// their sum.
[[gnu::always_inline]] inline uint8_t putHex16(char* out, const uint8_t* data) {
    Lanes bytes;
    std::memcpy(&bytes, data, sizeof bytes);
    const auto digits = [](Lanes nibbles) {
        // '0'-'9', and 7 further on for 'A'-'F'.
        const SignedLanes letter = reinterpret_cast<SignedLanes>(nibbles) > 9;
        return nibbles + '0' + (reinterpret_cast<Lanes>(letter) & 7);
    };
    const Lanes high = digits(bytes >> 4);
    const Lanes low = digits(bytes & 0xF);
    const Lanes first = __builtin_shufflevector(high, low, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const Lanes second =
        __builtin_shufflevector(high, low, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + 16, &second, sizeof second);
    return laneSum(bytes);
}

}  // namespace

char* formatRecordInto(char* out, RecordType type, uint16_t offset, const uint8_t* data, size_t size) {
    const size_t count = std::min<size_t>(size, 255);
    unsigned sum = 0;
    const auto put = [&](uint8_t b) {
        std::memcpy(out, &kHexPairs[2 * size_t{b}], 2);
        out += 2;
        sum += b;
    };
    *out++ = ':';
    put(static_cast<uint8_t>(count));
    put(static_cast<uint8_t>(offset >> 8));
    put(static_cast<uint8_t>(offset));
    put(static_cast<uint8_t>(type));
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        sum += putHex16(out, data + i);
        out += 32;
    }
    for (; i < count; ++i) put(data[i]);
    put(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    return out;
}

char* formatDataLinesInto(char* out, uint16_t offset, const uint8_t* data, size_t size) {
    for (; size >= 16; size -= 16, data += 16, offset = static_cast<uint16_t>(offset + 16)) {
        // A large image is read once, from memory: asking for it some
        // records ahead keeps the formatting from waiting for it.
        __builtin_prefetch(data + 1024);
        const uint8_t high = static_cast<uint8_t>(offset >> 8);
        const uint8_t low = static_cast<uint8_t>(offset);
        std::memcpy(out, ":10", 3);
        std::memcpy(out + 3, &kHexPairs[2 * size_t{high}], 2);
        std::memcpy(out + 5, &kHexPairs[2 * size_t{low}], 2);
        std::memcpy(out + 7, "00", 2);
        const unsigned sum = 0x10 + high + low + putHex16(out + 9, data);
        const uint8_t checksum = static_cast<uint8_t>(0x100 - (sum & 0xFF));
        std::memcpy(out + 41, &kHexPairs[2 * size_t{checksum}], 2);
        std::memcpy(out + 43, "\r\n", 2);
        out += kDataLineChars;
    }
    if (size > 0) {
        out = formatRecordInto(out, RecordType::Data, offset, data, size);
        *out++ = '\r';
        *out++ = '\n';
    }
    return out;
}

std::string formatRecord(RecordType type, uint16_t offset, std::string_view data) {
    char line[kMaxRecordChars];
    char* end = formatRecordInto(line, type, offset, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return std::string(line, static_cast<size_t>(end - line));
}

}  // namespace quenlor::intel_hex
