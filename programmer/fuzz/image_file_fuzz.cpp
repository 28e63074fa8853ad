// The firmware image readers on arbitrary files: HEX in both addressings and
// raw binary never write outside the buffer, and a failed read leaves it as
// it was.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "platform/temp_files.h"
#include "programmer/core/image_file.h"

using namespace quenlor;

namespace {

// The input as a file; no flush to disk, which would slow the fuzzer down.
void putFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScopedTempDir dir("fuzz");
    if (size == 0) return 0;
    // The first byte picks the buffer size, so records meet its end often.
    const size_t bufferSize = (size_t{data[0]} + 1) * 256;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string hex = dir.path() + "/image.hex";
    const std::string bin = dir.path() + "/image.bin";
    putFile(hex, bytes);
    putFile(bin, bytes);

    const auto check = [&](auto&& read) {
        std::vector<uint8_t> buffer(bufferSize, 0xA5);
        const size_t end = read(buffer);
        if (end > buffer.size()) std::abort();
        if (end == 0) {
            for (const uint8_t b : buffer)
                if (b != 0xA5) std::abort();
        }
    };
    CHexFile hexFile;
    check([&](std::vector<uint8_t>& b) { return hexFile.Read16(b, hex); });
    check([&](std::vector<uint8_t>& b) { return hexFile.Read32(b, hex, 0x08000000); });
    check([&](std::vector<uint8_t>& b) { return hexFile.Read32(b, hex, 0); });
    CBinFile binFile;
    check([&](std::vector<uint8_t>& b) { return binFile.Read(b, bin, false, 0); });
    return 0;
}
