#pragma once
// Files that may come from Windows arrive as UTF-8, UTF-16LE with a BOM or the
// Chinese code page (GBK). Inside the programs every text is UTF-8; a file is
// written back in the encoding it was read in.
#include <optional>
#include <string>
#include <string_view>

namespace quenlor {

enum class TextEncoding { Utf8, Utf8Bom, Utf16LeBom, Gbk };

struct DecodedText {
    std::string utf8;
    TextEncoding encoding = TextEncoding::Utf8;
    // Encoding `utf8` again gives the bytes read; false when something was
    // replaced or dropped, so a save would change the file.
    bool lossless = true;
};

bool isValidUtf8(std::string_view bytes);
// True when decodeText would give the bytes back unchanged as UTF-8 (valid
// UTF-8 without a byte-order mark), so a caller can use them without a copy.
bool isPlainUtf8(std::string_view bytes);

// Detects the encoding and converts to UTF-8. Bytes that are neither valid
// UTF-8 nor valid GBK decode as GBK with U+FFFD in place of bad sequences;
// so do bad sequences after a byte-order mark. The result is always valid
// UTF-8.
DecodedText decodeText(std::string_view bytes);

// The same for bytes known to be in `encoding`, without a byte-order mark;
// anything undecodable becomes U+FFFD. A UTF-16 text of odd length loses
// its last byte.
std::string decodeAs(std::string_view bytes, TextEncoding encoding);
// encodeText without the byte-order mark.
std::string encodeAs(std::string_view utf8, TextEncoding encoding);

// Converts UTF-8 text to the given encoding (adding the BOM where it has one).
// Characters GBK cannot hold become '?'.
std::string encodeText(std::string_view utf8, TextEncoding encoding);

// Plain conversions between UTF-8 and the Chinese code page.
std::optional<std::string> gbkToUtf8(std::string_view gbk);
std::string utf8ToGbk(std::string_view utf8);

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace quenlor
