/*
 * Moves EEPROM contents between the fixed-size image vector and files. The readers check every
 * record, or the file length, against image.size() and report through EepromReadResult.
 * EepromHexText writes the image as Intel HEX, and EepromSavePath picks the file name for a
 * format.
 */
#include "eeprom_image.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/file_io.h"
#include "platform/intel_hex.h"
#include "platform/string_util.h"

namespace quenlor::ide {
namespace {

// snprintf cuts text longer than 95 characters; b is always passed, and a pattern with one
// conversion ignores it.
std::string format(const char* pattern, unsigned a, unsigned b = 0) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

EepromReadResult refuse(std::string message) { return {false, std::move(message)}; }

}  // namespace

EepromReadResult ReadEepromHexText(std::string_view text, std::vector<uint8_t>& image) {
    size_t pos = 0;
    size_t lineNo = 0;
    std::string_view line;
    while (nextLine(text, pos, line)) {
        ++lineNo;
        if (line.empty()) continue;
        const std::string_view record = trimView(line);
        // lineNo counts empty lines too, so the number matches the line in the file; a line of
        // blanks only is refused below.
        const std::string where = "Line " + std::to_string(lineNo) + ": ";
        if (record.empty() || record.front() != ':') return refuse(where + "not an Intel HEX record.");
        std::string error;
        const auto parsed = intel_hex::parseRecord(record, &error);
        if (!parsed) return refuse(where + error + ".");
        if (parsed->type == intel_hex::RecordType::EndOfFile) return {true, {}};
        // Other record types, extended addresses among them, are passed over, so only the 16-bit
        // offset places the data.
        if (parsed->type != intel_hex::RecordType::Data) continue;
        const size_t address = parsed->offset;
        // With a 128-byte image, a record at 0x0080 is refused as "File Size > Max Size(0x0080).";
        // this message carries no line number.
        if (address >= image.size())
            return refuse(format("File Size > Max Size(0x%04X).", static_cast<unsigned>(image.size())));
        // Comparing against the room left avoids overflow: a 16-byte record at 0x0078 in a
        // 128-byte image has only 8 bytes left and is refused.
        if (parsed->data.size() > image.size() - address)
            return refuse(where + format("the record runs past the end of the EEPROM (0x%04X).",
                                         static_cast<unsigned>(image.size())));
        std::copy(parsed->data.begin(), parsed->data.end(), image.begin() + static_cast<ptrdiff_t>(address));
    }
    return {true, {}};
}

EepromReadResult ReadEepromHex(const std::string& path, std::vector<uint8_t>& image) {
    const auto text = readFile(path);
    if (!text) return refuse({});
    return ReadEepromHexText(*text, image);
}

EepromReadResult ReadEepromBin(const std::string& path, std::vector<uint8_t>& image) {
    std::error_code ec;
    const auto length = std::filesystem::file_size(path, ec);
    if (ec) return refuse({});
    if (length > image.size())
        return refuse(format("File Size(0x%04X) > Max Size(0x%04X).", static_cast<unsigned>(length),
                             static_cast<unsigned>(image.size())));
    const auto bytes = readFile(path);
    if (!bytes) return refuse({});
    // The bytes read must match the size reported before the read, and must still fit the image.
    if (bytes->size() != length || bytes->size() > image.size())
        return refuse(format("File Size(0x%04X) != Read Size(0x%04X).", static_cast<unsigned>(length),
                             static_cast<unsigned>(bytes->size())));
    std::copy(bytes->begin(), bytes->end(), image.begin());
    return {true, {}};
}

std::string EepromHexText(const std::vector<uint8_t>& image) {
    using intel_hex::RecordType;
    std::string text = intel_hex::formatRecord(RecordType::ExtendedLinearAddress, 0, std::string(2, '\0')) + "\r\n";
    // Only whole rows are written: a 128-byte image gives at most 8 data records.
    for (size_t row = 0; row + 16 <= image.size(); row += 16) {
        const std::string_view bytes(reinterpret_cast<const char*>(image.data() + row), 16);
        if (bytes.find_first_not_of('\0') == std::string_view::npos) continue;
        text += intel_hex::formatRecord(RecordType::Data, static_cast<uint16_t>(row), bytes) + "\r\n";
    }
    text += intel_hex::formatRecord(RecordType::EndOfFile, 0, {}) + "\r\n";
    return text;
}

std::string EepromSavePath(std::string_view path, bool hex) {
    const std::string_view extension = hex ? ".hex" : ".bin";
    // The match is case-sensitive, so "a.HEX" becomes "a.HEX.hex"; a path that is exactly ".hex"
    // is kept and gets another ".hex".
    if (path.size() > extension.size() && path.substr(path.size() - extension.size()) == extension)
        path.remove_suffix(extension.size());
    return std::string(path) + std::string(extension);
}

}  // namespace quenlor::ide
