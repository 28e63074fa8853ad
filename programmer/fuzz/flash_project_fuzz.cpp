// The Flash project file and the project codec on arbitrary bytes: a parse
// checks every length before it copies, and the codec gives back what it
// was given.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "programmer/burners/flash/flash_project_file.h"
#include "programmer/core/project_codec.h"

using namespace quenlor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> stored(data, size);
    std::vector<uint8_t> plain;
    if (UnscrambleFlashProject(stored, plain)) {
        FlashProjectContents contents;
        const FlashProjectParse parse = ParseFlashProjectImage(plain, contents);
        if (parse.error == FlashProjectError::kNone && contents.code.size() > kFlashCodeBufferSize) std::abort();
        if ((parse.error == FlashProjectError::kSize || parse.error == FlashProjectError::kUid) &&
            parse.message.empty())
            std::abort();
    }
    const CProjectCodec codec;
    std::string error;
    if (!codec.Decode(stored, &error) && error.empty()) std::abort();
    const auto again = codec.Decode(codec.Encode(stored));
    if (!again || !std::equal(again->begin(), again->end(), stored.begin(), stored.end())) std::abort();
    return 0;
}
