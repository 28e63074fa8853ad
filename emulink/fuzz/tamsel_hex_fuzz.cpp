// The emulator link's HEX loader on arbitrary files, in both layouts: the
// segments it lists lie inside the 64 KB image, within the table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "emulink/ice_port_link.h"
#include "emulink/tamsel.h"

using namespace quenlor::emulink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IcePortLink link([] {
        LinkEnvironment environment;
        environment.messageBox = [](const std::string&, unsigned) { return kIdOk; };
        return environment;
    }());
    for (const bool spaced : {false, true}) {
        std::vector<unsigned char> image(ICE_IMAGE_SIZE);
        auto table = std::make_unique<IceSegmentTable>();
        table->image = image.data();
        FILE* file = ::fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (!file) {
            if (size == 0) continue;  // no stream over nothing
            std::abort();
        }
        link.ReadIntelHex(file, table.get(), spaced);
        std::fclose(file);
        if (table->count > ICE_MAX_SEGMENTS) std::abort();
        for (uint32_t i = 0; i < table->count; ++i) {
            const IceSegment& s = table->segments[i];
            if (uint64_t{s.start} + s.length > ICE_IMAGE_SIZE || s.data != image.data() + s.start) std::abort();
        }
    }
    return 0;
}
