#include "intel_hex.h"

#include <algorithm>

#include "string_util.h"

namespace quenlor::intel_hex {
namespace {

int hexValue(char c) { return hexDigitValue(c); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::optional<Record> fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
}

}  // namespace

std::optional<Record> parseRecord(std::string_view line, std::string* error, Layout layout) {
    while (!line.empty() && (isBlank(line.back()) || line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty() || line.front() != ':') return fail(error, "record does not begin with ':'");

    std::vector<uint8_t> bytes;
    bytes.reserve(line.size() / 2);
    int high = -1;
    for (size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (layout == Layout::Spaced && isBlank(c)) {
            if (high >= 0) return fail(error, "blank inside a hex digit pair");
            continue;
        }
        const int v = hexValue(c);
        if (v < 0) return fail(error, "character '" + std::string(1, c) + "' is not a hex digit");
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) return fail(error, "odd number of hex digits");
    if (bytes.size() < 5) return fail(error, "record too short");
    const size_t count = bytes[0];
    if (bytes.size() != count + 5)
        return fail(error, "byte count " + std::to_string(count) + " does not match the record length");
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    if (sum != 0) return fail(error, "checksum mismatch");

    const uint8_t type = bytes[3];
    if (type > 5) return fail(error, "unknown record type " + std::to_string(type));
    static constexpr int kFixedLength[] = {-1, 0, 2, 4, 2, 4};
    if (kFixedLength[type] >= 0 && count != static_cast<size_t>(kFixedLength[type]))
        return fail(error, "record type " + std::to_string(type) + " with wrong byte count");

    Record r;
    r.type = static_cast<RecordType>(type);
    r.offset = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
    r.data.assign(bytes.begin() + 4, bytes.end() - 1);
    return r;
}

ReadResult read(std::string_view text, const DataHandler& onData, const ReaderOptions& options) {
    ReadResult result;
    Layout layout = options.layout;
    uint32_t base = 0;
    size_t pos = 0;
    size_t lineNo = 0;
    auto end = [&](ReadEnd how, std::string message = {}) {
        result.end = how;
        result.line = lineNo;
        if (!message.empty()) result.error = "line " + std::to_string(lineNo) + ": " + message;
        return result;
    };
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        if (line.empty() || line.front() != ':') return end(ReadEnd::NotARecord, "line does not begin with ':'");
        if (options.detectSpacedLayout && line.size() > 1 && isBlank(line[1])) layout = Layout::Spaced;

        std::string error;
        const std::optional<Record> rec = parseRecord(line, &error, layout);
        if (!rec) return end(ReadEnd::BadRecord, error);
        const auto word = [&](size_t i) { return static_cast<uint32_t>(rec->data[i] << 8 | rec->data[i + 1]); };
        switch (rec->type) {
            case RecordType::Data:
                if (onData && !onData(base + rec->offset, *rec, lineNo)) return end(ReadEnd::Stopped);
                break;
            case RecordType::EndOfFile:
                return end(ReadEnd::EndRecord);
            case RecordType::ExtendedSegmentAddress:
                base = word(0) << 4;
                break;
            case RecordType::ExtendedLinearAddress:
                base = word(0) << 16;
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

std::string formatRecord(RecordType type, uint16_t offset, std::string_view data) {
    static const char* const kDigits = "0123456789ABCDEF";
    const size_t count = std::min<size_t>(data.size(), 255);
    std::string line = ":";
    uint8_t sum = 0;
    const auto put = [&](uint8_t byte) {
        line += kDigits[byte >> 4];
        line += kDigits[byte & 0xF];
        sum = static_cast<uint8_t>(sum + byte);
    };
    put(static_cast<uint8_t>(count));
    put(static_cast<uint8_t>(offset >> 8));
    put(static_cast<uint8_t>(offset));
    put(static_cast<uint8_t>(type));
    for (size_t i = 0; i < count; ++i) put(static_cast<uint8_t>(data[i]));
    put(static_cast<uint8_t>(-sum));
    return line;
}

}  // namespace quenlor::intel_hex
