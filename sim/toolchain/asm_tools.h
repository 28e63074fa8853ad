#pragma once
// The stand-in assembler tool chain (docs/stand-in-tool-chain.md): vxasm
// assembles one source into an object in the current folder, vxlink links
// objects with the chip's assembler description into the HEX image, listing,
// map and COFF file, and vxvo prints the COFF file as the text dump the
// debugger reads. Each returns its exit code; nothing is printed on success.
#include <cstdint>
#include <string>
#include <vector>

namespace quenlor::sim::toolchain {

int runVxasm(const std::vector<std::string>& arguments);
int runVxlink(const std::vector<std::string>& arguments);
int runVxvo(const std::vector<std::string>& arguments);

// Intel HEX of code words from address 0, each word little-endian at byte
// address word x 2; the stand-ins' one image writer.
std::string formatHexImage(const std::vector<uint16_t>& code);

}  // namespace quenlor::sim::toolchain
