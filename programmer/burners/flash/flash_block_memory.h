#pragma once
// The programmer's memory (the download-limit area among it) through the
// Flash command set's 24-bit block commands, as the Flash download moves it.
#include <cstdint>

#include "programmer/burners/limits/programmer_limit_area.h"
#include "programmer/burners/flash/flash_commands.h"

namespace quenlor {

class FlashBlockMemory final : public ProgrammerMemoryLink {
public:
    explicit FlashBlockMemory(FlashCommands commands) : commands_(commands) {}
    bool read(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t) override {
        return commands_.FlashCmdReadBlock24(buffer, address, length);
    }
    bool write(uint32_t address, const uint8_t* data, uint32_t length, uint32_t) override {
        return commands_.FlashCmdWriteBlock24(data, address, length);
    }

private:
    FlashCommands commands_;
};

}  // namespace quenlor
