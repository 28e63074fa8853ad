// The EEPROM image reader on arbitrary text: never writes outside the image.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ide/model/eeprom_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the image size, so records meet its end often.
    std::vector<uint8_t> image(data[0] % 64);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto result = quenlor::ide::ReadEepromHexText(text, image);
    if (!result.ok && result.message.empty()) std::abort();
    if (image.size() != data[0] % 64u) std::abort();
    return 0;
}
