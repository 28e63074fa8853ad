#pragma once
// The LINK probe's Flash behaviour with a virtual 8-bit Flash chip behind it:
// code in 128-byte erase pages, a data EEPROM in sectors and a 256-byte option
// area in two pages. Like the real flash it reads 0x00 when erased and refuses
// to program a cell that was programmed since its last erase, so an erase that
// misses a page shows up as a failed write.
//
// The chip answers memory commands only while connected (from an answered
// chip-id command until the next power-state command).
#include <array>
#include <cstdint>
#include <vector>

#include "sim/programmer/simulated_programmer.h"

namespace quenlor::sim {

struct FlashChipShape {
    uint32_t codeSize = 0x10000;
    uint32_t eepromSize = 128;
    uint32_t eepromSector = 128;
    // The command and key bytes that select the EEPROM (device-file
    // IND_SFRADDR0[10] / IND_SFRDATA0[10] of the family).
    uint8_t eepromCommand = 0x0B;
    uint8_t eepromKey = 0x3C;
};

class FlashLinkChip final : public CommandHandler {
public:
    explicit FlashLinkChip(FlashChipShape shape = {});

    bool handle(SimulatedProgrammer& programmer, const Message& message,
                std::vector<std::vector<uint8_t>>& replies) override;

    // ---- the target, for tests (read them while no operation runs)
    const FlashChipShape& shape() const { return shape_; }
    const std::vector<uint8_t>& code() const { return code_.bytes; }
    const std::vector<uint8_t>& eeprom() const { return eeprom_.bytes; }
    const std::vector<uint8_t>& option() const { return option_.bytes; }
    // Puts bytes into a space as if programmed earlier (0 code, 1 EEPROM, 2 option).
    void preload(int space, uint32_t address, const std::vector<uint8_t>& bytes);
    bool present = true;         // answers the chip-id command
    bool externalPower = true;   // an external supply is switched on
    bool connected() const { return connected_; }
    uint8_t commType() const { return commType_; }
    uint8_t powerState() const { return powerState_; }
    uint8_t cpuMode() const { return cpuMode_; }
    int refusedWrites() const { return refusedWrites_; }
    int endAutomaticCount() const { return endAutomatic_; }

private:
    struct Space {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> programmed;  // 1 from a write until the next erase
        explicit Space(size_t size) : bytes(size, 0), programmed(size, 0) {}
        bool write(uint32_t address, const uint8_t* data, uint32_t count);
        void erase(uint32_t address, uint32_t length);
    };
    Space* space(uint8_t command, uint8_t key);
    bool eraseUnlocked() const;

    FlashChipShape shape_;
    Space code_;
    Space eeprom_;
    Space option_;
    bool connected_ = false;
    uint8_t commType_ = 0;
    uint8_t powerState_ = 0;
    uint8_t flashCommand_ = 0;
    uint8_t flashKey_ = 0;
    std::array<uint8_t, 256> sfr_{};
    uint8_t accumulator_ = 0;
    uint16_t dptr_ = 0;
    uint8_t cpuMode_ = 0;
    int refusedWrites_ = 0;
    int endAutomatic_ = 0;
};

}  // namespace quenlor::sim
