// The bench's side of the HEX timing: a converter built from the product's
// own HEX reader and writer, run as a whole process like objcopy.
//
//   hex_convert to-bin IN.hex OUT.bin BASE SIZE   (32-bit addresses from BASE
//                                                  into a SIZE-byte image)
//   hex_convert to-hex IN.bin OUT.hex BASE
//
// The binary is written up to the highest byte the HEX file placed, as
// objcopy -O binary does for an image starting at BASE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "programmer/core/image_file.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: hex_convert to-bin IN OUT BASE SIZE | to-hex IN OUT BASE\n");
    return 2;
}

int failed(const std::string& why) {
    std::fprintf(stderr, "hex_convert: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return usage();
    const std::string mode = argv[1];
    const std::string in = argv[2];
    const std::string out = argv[3];
    const auto base = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));
    quenlor::CHexFile hex;
    if (mode == "to-bin" && argc == 6) {
        std::vector<uint8_t> image(std::strtoull(argv[5], nullptr, 0), 0xFF);
        const size_t end = hex.Read32(image, in, base);
        if (end == 0) return failed(hex.LastError().describe());
        std::string why;
        if (!quenlor::writeFileAtomically(out, std::string_view(reinterpret_cast<const char*>(image.data()), end), &why))
            return failed(why);
        return 0;
    }
    if (mode == "to-hex" && argc == 5) {
        std::string why;
        const std::optional<std::string> bytes = quenlor::readFile(in, &why);
        if (!bytes) return failed(why);
        const std::span<const uint8_t> image(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
        if (!hex.Write32(image, out, base, std::nullopt)) return failed(hex.LastError().describe());
        return 0;
    }
    return usage();
}
