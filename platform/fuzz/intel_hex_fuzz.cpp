// The Intel HEX record parser and reader on arbitrary text, in both layouts.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/intel_hex.h"

using namespace quenlor::intel_hex;

// Each input is checked twice: its first line through parseRecord in both layouts, then the whole
// text through read with layout detection off and on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // With no '\n', find gives npos and substr keeps the whole text as the line.
    const std::string_view line = text.substr(0, text.find('\n'));
    for (const Layout layout : {Layout::Compact, Layout::Spaced}) {
        std::string error;
        if (const auto record = parseRecord(line, &error, layout)) {
            // The count field is one byte, so an accepted record never holds more than 255 data
            // bytes.
            if (record->data.size() > 255) std::abort();
            if (layout == Layout::Compact) {
                // Written again, a compact record is its line in upper case
                // without what followed the last digit.
                std::string upper(line.substr(0, line.find_last_not_of(" \t\r\n") + 1));
                // formatRecord writes the digits A-F in upper case, so the input is upper-cased
                // before the two are compared.
                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                const std::string_view bytes(reinterpret_cast<const char*>(record->data.data()), record->data.size());
                if (formatRecord(record->type, record->offset, bytes) != upper) std::abort();
            }
        } else if (error.empty()) {
            std::abort();   // a refusal always says why
        }
    }
    // Running read both ways covers detectSpacedLayout switching a later line to the spaced
    // layout.
    for (const bool detect : {false, true}) {
        ReaderOptions options;
        options.detectSpacedLayout = detect;
        size_t lastLine = 0;
        const ReadResult result = read(
            text,
            [&](uint32_t, const Record& record, size_t line) {
                // Only Data records reach the handler, and their line numbers must rise strictly
                // from one call to the next.
                if (record.type != RecordType::Data || record.data.size() > 255 || line <= lastLine) std::abort();
                lastLine = line;
                // Returning true keeps read going, so it stops only at the end of text, an end
                // record or a bad line.
                return true;
            },
            options);
        // Both failing ends must carry a message, as parseRecord's refusals do above.
        if ((result.end == ReadEnd::NotARecord || result.end == ReadEnd::BadRecord) && result.error.empty())
            std::abort();
    }
    return 0;
}
