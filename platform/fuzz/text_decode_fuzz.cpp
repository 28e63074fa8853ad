// The source-document decoder on arbitrary bytes: the text is always valid
// UTF-8, and a decode it calls lossless encodes back to the bytes read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text_encoding.h"

using namespace quenlor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const DecodedText d = decodeText(bytes);
    if (!isValidUtf8(d.utf8)) std::abort();
    if (d.lossless && encodeText(d.utf8, d.encoding) != bytes) std::abort();
    if (isPlainUtf8(bytes) && (d.encoding != TextEncoding::Utf8 || d.utf8 != bytes)) std::abort();
    return 0;
}
