/*
 * Converts text between UTF-8, UTF-16LE and GBK, which is read through the GB18030 converter;
 * inside the program all text is UTF-8. decodeText picks the encoding from a byte-order mark, then
 * by UTF-8 validity, and otherwise falls back to GBK. Re-encoding the decoded text decides whether
 * a save would give back the same bytes. Every iconv conversion goes through convert, which reuses
 * per-thread converters from ConverterCache and either fails on bad input or puts a replacement in
 * its place.
 */
#include "text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quenlor {

// Walks the string one code point at a time, decoding each multi-byte sequence to its value so
// that overlong forms, surrogates and values above U+10FFFF are refused; empty input is valid.
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        // Runs of ASCII, the bulk of source text, eight bytes at a time.
        for (uint64_t word; i + 8 <= n; i += 8) {
            std::memcpy(&word, s.data() + i, 8);
            // A byte with its top bit set stops the skip with i still at that word's first byte,
            // so the decoding below sees every byte of the word.
            if (word & 0x8080808080808080ull) break;
        }
        if (i >= n) break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // The lead byte gives the length and payload bits: 110xxxxx two bytes, 1110xxxx three,
        // 11110xxx four; a continuation byte or 0xF8 and above fails.
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Six payload bits per continuation byte; for C3 A9, cp = (0x03 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong encodings such as C0 80, which decodes to 0 in two bytes, code points
        // past U+10FFFF and the UTF-16 surrogate range.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

namespace {

// Runs iconv over the whole input. With `lossy`, unconvertible input is
// replaced by `replacement` and conversion goes on.
// Opening a converter loads its tables, which costs far more than
// converting a line; each thread keeps the few it uses open and resets one
// before every use.
class ConverterCache {
public:
    ~ConverterCache() {
        for (const Entry& e : entries_) iconv_close(e.cd);
    }
    // Returns a cached converter reset to its initial state, or opens one; a failed open is
    // returned but not cached, so it is retried on the next call. The `to` and `from` pointers are
    // stored, so they must outlive the thread; the callers here pass literals.
    iconv_t get(const char* to, const char* from) {
        for (const Entry& e : entries_) {
            if (std::strcmp(e.to, to) == 0 && std::strcmp(e.from, from) == 0) {
                // All-null arguments return the converter to its initial shift state, so nothing
                // from the last conversion carries over.
                iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
                return e.cd;
            }
        }
        iconv_t cd = iconv_open(to, from);
        if (cd != reinterpret_cast<iconv_t>(-1)) entries_.push_back({to, from, cd});
        return cd;
    }

private:
    struct Entry {
        const char* to;
        const char* from;
        iconv_t cd;
    };
    std::vector<Entry> entries_;
};

// Without `lossy`, invalid or incomplete input gives nullopt; with it, each failure appends
// `replacement` and skips `skipOnError` input bytes, 1 for byte streams and 2 for a UTF-16 unit. A
// converter that cannot be opened also gives nullopt.
std::optional<std::string> convert(const char* to, const char* from, std::string_view in, bool lossy,
                                   std::string_view replacement, size_t skipOnError) {
    thread_local ConverterCache converters;
    iconv_t cd = converters.get(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // A first guess of four output bytes per input byte plus 16; E2BIG doubles it.
    out.resize(in.size() * 4 + 16);
    char* inp = const_cast<char*>(in.data());
    size_t inleft = in.size();
    size_t used = 0;
    bool ok = true;
    while (inleft > 0) {
        char* outp = out.data() + used;
        size_t outleft = out.size() - used;
        const size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
        used = out.size() - outleft;
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (!lossy) {
            ok = false;
            break;
        }
        // EILSEQ or EINVAL: skip the offending unit and mark it.
        out.resize(std::max(out.size(), used + replacement.size() + 16));
        std::memcpy(out.data() + used, replacement.data(), replacement.size());
        used += replacement.size();
        const size_t skip = std::min(inleft, skipOnError);
        inp += skip;
        inleft -= skip;
    }
    if (!ok) return std::nullopt;
    out.resize(used);
    return out;
}

}  // namespace

std::optional<std::string> gbkToUtf8(std::string_view gbk) {
    return convert("UTF-8", "GB18030", gbk, false, {}, 1);
}

std::string utf8ToGbk(std::string_view utf8) {
    return convert("GB18030", "UTF-8", utf8, true, "?", 1).value_or(std::string());
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    // The replacement is U+FFFD as two little-endian bytes; the UTF-16LE output is then paired
    // into char16_t values, low byte first.
    auto r = convert("UTF-16LE", "UTF-8", utf8, true, std::string_view("\xFD\xFF", 2), 1);
    std::u16string out;
    if (!r) return out;
    out.resize(r->size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>((*r)[2 * i]) |
                                       (static_cast<unsigned char>((*r)[2 * i + 1]) << 8));
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string bytes;
    // Each unit is split into its low then high byte as UTF-16LE input, so a failed unit is
    // skipped whole, two bytes at a time.
    bytes.reserve(utf16.size() * 2);
    for (char16_t c : utf16) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return convert("UTF-8", "UTF-16LE", bytes, true, "\xEF\xBF\xBD", 2).value_or(std::string());
}

bool isPlainUtf8(std::string_view bytes) {
    const bool utf16Bom = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                          static_cast<unsigned char>(bytes[1]) == 0xFE;
    // A UTF-8 byte-order mark is itself valid UTF-8, so it must be excluded explicitly, since
    // decodeText strips it.
    return !utf16Bom && bytes.substr(0, 3) != "\xEF\xBB\xBF" && isValidUtf8(bytes);
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `s`, or 0.
size_t validSequenceAt(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return 1;
    const size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || len > s.size()) return 0;
    return isValidUtf8(s.substr(0, len)) ? len : 0;
}

// Valid UTF-8 with U+FFFD for each byte that starts no valid sequence.
std::string sanitizeUtf8(std::string_view s) {
    // Valid input is copied whole; otherwise each byte that starts no valid sequence becomes one
    // U+FFFD, so a truncated E2 82 followed by 'a' gives two replacements, then 'a'.
    if (isValidUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 16);
    for (size_t i = 0; i < s.size();) {
        const size_t len = validSequenceAt(s.substr(i));
        if (len == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    return out;
}

std::string utf16LeBytesToUtf8(std::string_view bytes) {
    std::u16string u;
    u.resize(bytes.size() / 2);
    for (size_t i = 0; i < u.size(); ++i)
        u[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return utf16ToUtf8(u);
}

}  // namespace

std::string decodeAs(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf16LeBom:
        return sanitizeUtf8(utf16LeBytesToUtf8(bytes));
    case TextEncoding::Gbk:
        if (auto g = gbkToUtf8(bytes)) return sanitizeUtf8(*g);
        return sanitizeUtf8(convert("UTF-8", "GB18030", bytes, true, kReplacement, 1).value_or(""));
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom:
        break;
    }
    return sanitizeUtf8(bytes);
}

std::string encodeAs(std::string_view utf8, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom:
        return std::string(utf8);
    case TextEncoding::Gbk:
        return utf8ToGbk(utf8);
    case TextEncoding::Utf16LeBom: {
        std::string out;
        for (char16_t c : utf8ToUtf16(utf8)) {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
        return out;
    }
    }
    return std::string(utf8);
}

DecodedText decodeText(std::string_view bytes) {
    DecodedText d;
    std::string_view body = bytes;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        d.encoding = TextEncoding::Utf16LeBom;
        body.remove_prefix(2);
    } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        d.encoding = TextEncoding::Utf8Bom;
        body.remove_prefix(3);
    } else if (isValidUtf8(bytes)) {
        d.utf8 = std::string(bytes);
        return d;
    } else {
        d.encoding = TextEncoding::Gbk;
    }
    d.utf8 = decodeAs(body, d.encoding);
    // Compared against the bytes after the mark; a GBK file with a bad byte decodes it as U+FFFD,
    // which encodes as '?', so the comparison fails.
    d.lossless = encodeAs(d.utf8, d.encoding) == body;
    return d;
}

std::string encodeText(std::string_view utf8, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Gbk:
        return encodeAs(utf8, encoding);
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + std::string(utf8);
    case TextEncoding::Utf16LeBom:
        return "\xFF\xFE" + encodeAs(utf8, encoding);
    }
    return std::string(utf8);
}

}  // namespace quenlor
