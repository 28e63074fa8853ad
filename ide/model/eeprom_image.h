#pragma once
// EEPROM image files: raw binary, or Intel HEX with 16-bit addresses. The
// image is always exactly the device's EEPROM size.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor::ide {

struct EepromReadResult {
    bool ok = false;
    std::string message;  // for the user; empty when the failure is silent
};

// Data records (type 00) are placed at their 16-bit address; the end record
// (01) ends the read and other types are passed over. Every record is checked
// and must lie inside `image`; on failure `image` may be partly written.
EepromReadResult ReadEepromHexText(std::string_view text, std::vector<uint8_t>& image);
EepromReadResult ReadEepromHex(const std::string& path, std::vector<uint8_t>& image);
// The file goes to the start of `image`; a shorter one leaves the rest as it is.
EepromReadResult ReadEepromBin(const std::string& path, std::vector<uint8_t>& image);

// An address record, one 16-byte record per complete row that is not all
// zero, and the end record; CR LF after each.
std::string EepromHexText(const std::vector<uint8_t>& image);
// `path` with one trailing ".hex" or ".bin" replaced by the format's own.
std::string EepromSavePath(std::string_view path, bool hex);

}  // namespace quenlor::ide
