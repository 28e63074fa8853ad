// The INI engine on arbitrary bytes: an unedited document gives its bytes
// back, and what a write accepts reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ini_document.h"

using namespace quenlor;

namespace {

// Three short texts cut from the input: a section, a key and a value.
std::string_view piece(std::string_view& rest) {
    const size_t n = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]) % 8;
    rest.remove_prefix(rest.empty() ? 0 : 1);
    const std::string_view out = rest.substr(0, n);
    rest.remove_prefix(out.size());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniDocument doc = IniDocument::fromBytes(bytes);
    if (doc.toBytes() != bytes) std::abort();
    for (const auto& section : doc.sectionNames()) {
        if (!doc.hasSection(section)) std::abort();
        for (const auto& key : doc.keyNames(section))
            if (!doc.value(section, key)) std::abort();
    }

    std::string_view rest = bytes.substr(0, 32);
    const std::string section(piece(rest));
    const std::string key(piece(rest));
    const std::string value(piece(rest));
    const TextEncoding encoding = doc.encoding();
    if (doc.setValue(section, key, value)) {
        const IniDocument again = IniDocument::fromBytes(doc.toBytes());
        // A GBK file whose last odd line was the one edited may now read as
        // UTF-8; the value is only the same within one encoding.
        if (again.encoding() == encoding && again.value(section, key) != value) std::abort();
    }
    doc.removeKey(section, key);
    doc.clearSection(section);
    if (!doc.toBytes().starts_with(doc.encoding() == TextEncoding::Utf16LeBom ? "\xFF\xFE" : "")) std::abort();
    return 0;
}
