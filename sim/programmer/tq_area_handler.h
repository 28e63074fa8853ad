#pragma once
// The Flash side of the stand-alone TQ programmer: block transfers into its
// project memory (24-bit addresses) and its EEPROM (16-bit addresses), the
// on-line switch, and the area commands with which it erases, blank-checks,
// programs and verifies a Flash chip from its own copy of the project, and
// programs serial numbers and ids. Block transfers answer on a LINK probe as
// well; the area commands only on a TQ programmer.
//
// The copy of the project lies where a download puts it: chip configuration
// at 0x18000, EEPROM image at 0x1A000, option block at 0x1E000, code from
// 0x20000 (its length is the configuration's ROM size). The chip's areas lie
// in the chip model's address space at the bases below. Its flash reads 0xFF
// when erased and programming only clears bits, so a program over unerased
// flash fails its verify; the EEPROM takes any byte. An option erase takes
// what the request names, its sector size times its sector count, from the
// area's start.
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/programmer/simulated_programmer.h"

namespace quenlor::sim {

inline constexpr uint64_t kFlashChipCodeBase = 0;
inline constexpr uint64_t kFlashChipEepromBase = 0x100000;
inline constexpr uint64_t kFlashChipOptionBase = 0x200000;
inline constexpr uint32_t kFlashChipEepromSize = 128;
inline constexpr uint32_t kFlashChipOptionSize = 256;

inline constexpr uint32_t kTqConfigAddress = 0x18000;
inline constexpr uint32_t kTqEepromImageAddress = 0x1A000;
inline constexpr uint32_t kTqOptionAddress = 0x1E000;
inline constexpr uint32_t kTqCodeAddress = 0x20000;

// Area codes of the TQ commands.
enum TqArea : uint8_t {
    kTqProgramCode = 1,
    kTqProgramEeprom = 2,
    kTqProgramOption = 8,
    kTqEraseCode = 12,
    kTqEraseEeprom = 13,
    kTqEepromAndOption = 32,  // option erase; EEPROM and option blank check
};

// Status byte of the area commands.
inline constexpr uint8_t kTqStatusPass = 0x01;
inline constexpr uint8_t kTqStatusFail = 0x00;

class TqAreaHandler final : public CommandHandler {
public:
    // One serial-number and id command as the programmer received it.
    struct SerialCommand {
        uint8_t mode = 0;  // bits 0-3 the SN/ID flags; 0x10 program, 0x20 verify
        std::array<uint8_t, 8> serial{};
        uint16_t serialStep = 0;
        std::array<uint8_t, 8> id{};
        uint16_t idStep = 0;
        uint8_t status = 0;
    };

    bool handle(SimulatedProgrammer& programmer, const Message& message,
                std::vector<std::vector<uint8_t>>& replies) override;

    // --- for tests
    std::vector<SerialCommand> serialCommands() const;
    // Area commands received, in order: command code and area code.
    std::vector<std::pair<uint8_t, uint8_t>> areaCommands() const;
    int finishCount() const;
    int startCount() const;
    // Status byte of the next area command whatever the chip says (a
    // programmer that finds a fault of its own); -1: none.
    void forceNextStatus(int status);

private:
    // `sectors`: the bytes an erase's sector size and count name.
    uint8_t runArea(SimulatedProgrammer& p, uint8_t command, uint8_t area, uint32_t sectors);
    uint8_t runSerial(SimulatedProgrammer& p, SerialCommand& command);

    // The chip area the read and write channels reach: the code after a
    // connect, the area a set-up program selected after it.
    uint64_t channelBase_ = kFlashChipCodeBase;
    uint32_t channelAddress_ = 0;
    mutable std::mutex mutex_;
    std::vector<SerialCommand> serials_;
    std::vector<std::pair<uint8_t, uint8_t>> areas_;
    int finishes_ = 0;
    int starts_ = 0;
    int forcedStatus_ = -1;
};

}  // namespace quenlor::sim
