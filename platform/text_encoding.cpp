#include "text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quenlor {

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        // Runs of ASCII, the bulk of source text, eight bytes at a time.
        for (uint64_t word; i + 8 <= n; i += 8) {
            std::memcpy(&word, s.data() + i, 8);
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
            cp = (cp << 6) | (cc & 0x3F);
        }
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
std::optional<std::string> convert(const char* to, const char* from, std::string_view in, bool lossy,
                                   std::string_view replacement, size_t skipOnError) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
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
    iconv_close(cd);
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
    return !utf16Bom && bytes.substr(0, 3) != "\xEF\xBB\xBF" && isValidUtf8(bytes);
}

DecodedText decodeText(std::string_view bytes) {
    DecodedText d;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string u;
        u.resize((bytes.size() - 2) / 2);
        for (size_t i = 0; i < u.size(); ++i)
            u[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                         (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
        d.utf8 = utf16ToUtf8(u);
        d.encoding = TextEncoding::Utf16LeBom;
        return d;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        d.encoding = TextEncoding::Utf8Bom;
        bytes.remove_prefix(3);
        d.utf8 = isValidUtf8(bytes) ? std::string(bytes)
                                    : convert("UTF-8", "UTF-8", bytes, true, "\xEF\xBF\xBD", 1).value_or("");
        return d;
    }
    if (isValidUtf8(bytes)) {
        d.utf8 = std::string(bytes);
        d.encoding = TextEncoding::Utf8;
        return d;
    }
    d.encoding = TextEncoding::Gbk;
    if (auto g = gbkToUtf8(bytes))
        d.utf8 = std::move(*g);
    else
        d.utf8 = convert("UTF-8", "GB18030", bytes, true, "\xEF\xBF\xBD", 1).value_or("");
    return d;
}

std::string encodeText(std::string_view utf8, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return std::string(utf8);
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + std::string(utf8);
    case TextEncoding::Gbk:
        return utf8ToGbk(utf8);
    case TextEncoding::Utf16LeBom: {
        std::string out = "\xFF\xFE";
        for (char16_t c : utf8ToUtf16(utf8)) {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
        return out;
    }
    }
    return std::string(utf8);
}

}  // namespace quenlor
