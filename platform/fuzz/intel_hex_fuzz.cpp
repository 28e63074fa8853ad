// The Intel HEX record parser and reader on arbitrary text, in both layouts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/intel_hex.h"

using namespace quenlor::intel_hex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const Layout layout : {Layout::Compact, Layout::Spaced}) {
        std::string error;
        if (const auto record = parseRecord(text.substr(0, text.find('\n')), &error, layout)) {
            if (record->data.size() > 255) std::abort();
        } else if (error.empty()) {
            std::abort();   // a refusal always says why
        }
    }
    for (const bool detect : {false, true}) {
        ReaderOptions options;
        options.detectSpacedLayout = detect;
        size_t lastLine = 0;
        const ReadResult result = read(
            text,
            [&](uint32_t, const Record& record, size_t line) {
                if (record.type != RecordType::Data || record.data.size() > 255 || line <= lastLine) std::abort();
                lastLine = line;
                return true;
            },
            options);
        if ((result.end == ReadEnd::NotARecord || result.end == ReadEnd::BadRecord) && result.error.empty())
            std::abort();
    }
    return 0;
}
