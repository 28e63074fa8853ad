#pragma once
// The one INI engine of the project, for every INI file and the profile.
//
// Reading follows the Windows private-profile rules: section and key names are
// compared case-insensitively and trimmed; the first matching section and the
// first matching key in it win; values are trimmed and lose one pair of
// enclosing quotes; ';' comments, lines without '=' and keys before the first
// section are ignored. Writing changes only the lines it must: everything else
// (comments, odd lines, order, line-end style, encoding) is kept byte for byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

namespace quenlor {

// Reads an integer as the Windows profile call does: leading blanks skipped,
// an optional sign, a 0x/0o/0b prefix for hexadecimal, octal and binary, else
// decimal; reading stops at the first invalid character. An empty (or blank)
// text gives `defaultValue`. The result is the unsigned 32-bit value.
uint32_t parseProfileInt(std::string_view text, uint32_t defaultValue);

class IniDocument {
public:
    IniDocument() = default;

    // Parses decoded text; `eol` is detected from the text.
    static IniDocument fromText(std::string_view utf8Text);
    // Decodes raw file bytes (UTF-8, UTF-8 with BOM, UTF-16LE with BOM, GBK).
    static IniDocument fromBytes(std::string_view bytes);
    // nullopt when the file is missing or unreadable.
    static std::optional<IniDocument> load(const std::string& path, std::string* error = nullptr);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string string(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    uint32_t integer(std::string_view section, std::string_view key, uint32_t defaultValue) const;
    bool hasSection(std::string_view section) const;
    // Names as written (trimmed), each once, in file order.
    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(std::string_view section) const;

    void setValue(std::string_view section, std::string_view key, std::string_view value);
    bool removeKey(std::string_view section, std::string_view key);
    bool removeSection(std::string_view section);
    // Keeps the section's header, drops its keys.
    void clearSection(std::string_view section);

    std::string toText() const;    // UTF-8
    std::string toBytes() const;   // in the encoding the file was read in
    bool save(const std::string& path, std::string* error = nullptr) const;

    TextEncoding encoding() const { return encoding_; }
    void setEncoding(TextEncoding e) { encoding_ = e; }
    const std::string& lineEnd() const { return eol_; }

private:
    struct Span {
        size_t header;  // index of the header line
        size_t end;     // one past the section's last line
    };
    std::optional<Span> findSection(std::string_view section) const;
    std::optional<size_t> findKey(const Span& span, std::string_view key) const;

    std::vector<std::string> lines_;
    std::string eol_ = "\n";
    bool finalEol_ = true;
    TextEncoding encoding_ = TextEncoding::Utf8;
};

}  // namespace quenlor
