#pragma once
// The one INI engine of the project, for every INI file and the profile.
//
// Reading follows the Windows private-profile rules: section and key names are
// compared case-insensitively and trimmed; the first matching section and the
// first matching key in it win; values are trimmed and lose one pair of
// enclosing quotes; ';' comments, lines without '=' and keys before the first
// section are ignored. Writing changes only the lines it must: every other
// line (comments, odd lines, its own line end, bytes that are text in no
// encoding) is written back byte for byte, in the encoding the file was read
// in. A name or value that would not read back as set is refused.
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
    // For a read-modify-write: a missing file gives an empty document, any
    // other failure to read nullopt (with `error`), so that a file which is
    // there but cannot be read is never replaced by one holding only the
    // new keys.
    static std::optional<IniDocument> loadForUpdate(const std::string& path, std::string* error = nullptr);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string string(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    uint32_t integer(std::string_view section, std::string_view key, uint32_t defaultValue) const;
    bool hasSection(std::string_view section) const;
    // Names as written (trimmed), each once, in file order.
    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(std::string_view section) const;

    // False, changing nothing, when the names or the value would not read
    // back the same: a line break anywhere, '=' in a key or a key that would
    // read as a comment or a header, ']' in a section name, text the file's
    // encoding cannot hold. A value that reading would trim or unquote is
    // written inside quotes.
    bool setValue(std::string_view section, std::string_view key, std::string_view value);
    bool removeKey(std::string_view section, std::string_view key);
    bool removeSection(std::string_view section);
    // Keeps the section's header, drops its keys.
    bool clearSection(std::string_view section);

    std::string toText() const;    // UTF-8
    std::string toBytes() const;   // in the encoding the file was read in
    bool save(const std::string& path, std::string* error = nullptr) const;

    TextEncoding encoding() const { return encoding_; }
    // Writes the whole file anew in `e`.
    void setEncoding(TextEncoding e);
    const std::string& lineEnd() const { return eol_; }

private:
    struct Span {
        size_t header;  // index of the header line
        size_t end;     // one past the section's last line
    };
    struct Line {
        std::string text;                // decoded, without the line end
        std::string eol;                 // "\n", "\r\n", or "" for a last line without one
        std::optional<std::string> raw;  // the bytes read, line end included, while unedited
        // What the text is, kept beside it so that a lookup parses only
        // the lines it must.
        bool section = false;
        bool key = false;
    };
    static void classify(Line& line);
    std::optional<Span> findSection(std::string_view section) const;
    std::optional<size_t> findKey(const Span& span, std::string_view key) const;
    bool storable(std::string_view line) const;
    void endLine(size_t index);
    void insertLine(size_t at, std::string text);
    void appendSection(const std::string& section);

    std::vector<Line> lines_;
    std::string eol_ = "\n";
    std::string prefix_;  // the byte-order mark read
    std::string suffix_;  // a stray last byte of a UTF-16 file
    TextEncoding encoding_ = TextEncoding::Utf8;
};

}  // namespace quenlor
