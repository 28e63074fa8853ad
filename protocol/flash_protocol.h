#pragma once
// What the Flash burner and the simulated LINK probe must agree on: the
// command codes of the Flash command set and the facts of the chip family's
// flash controller that the burner drives through the probe (registers, keys,
// the CPU-mode set-up program). Shared like corvix_protocol.h: the sender and
// the simulator read the same table.
#include <array>
#include <cstdint>

namespace quenlor::flash {

// Command codes (message byte 0).
enum Command : uint8_t {
    kCmdWriteBlock24 = 0x12,
    kCmdReadBlock24 = 0x13,
    kCmdWriteBlock16 = 0x14,
    kCmdReadBlock16 = 0x15,
    kCmdSetOfflineMode = 0x20,
    kCmdSetOnlineMode = 0x21,
    kCmdTqSetParameter = 0x22,
    kCmdTqConnect = 0x24,
    kCmdTqErase = 0x25,
    kCmdTqBlankCheck = 0x26,
    kCmdTqProgram = 0x27,
    kCmdTqVerify = 0x28,
    kCmdTqProgramSnId = 0x2D,
    kCmdTqFinish = 0x2F,
    kCmdSetCommType = 0x30,
    kCmdEndAutomatic = 0x5A,
    kCmdSetPowerState = 0x70,
    kCmdPowerOnTarget = 0x71,
    kCmdMemoryWriteByte = 0x81,
    kCmdMemRead = 0x86,
    kCmdMemWrite = 0x87,
    kCmdLinkEraseCode = 0x88,
    kCmdSetReadMode = 0x89,
    kCmdReadChannel = 0x8A,
    kCmdWriteChannel = 0x8B,
    kCmdFastWrite = 0x8C,
    kCmdConnectChip = 0x90,
    kCmdInstructions = 0x98,
};

// Sub-commands of kCmdInstructions.
inline constexpr uint8_t kRunInstruction = 0x02;
inline constexpr uint8_t kExecInstructions = 0x04;

// Register bytes that frame a memory command (0x86, 0x87, 0x8C).
inline constexpr uint8_t kRegFlashCommand = 0x94;
inline constexpr uint8_t kRegFlashKey = 0x95;

// Flash-controller commands written into kRegFlashCommand.
inline constexpr uint8_t kFlashChipErase = 0x0C;
inline constexpr uint8_t kFlashSectorErase = 0x0D;
inline constexpr uint8_t kFlashOptionArea = 0x0E;
// Keys written into kRegFlashKey with them.
inline constexpr uint8_t kChipEraseKey = 0xA5;
inline constexpr uint8_t kSectorEraseKey = 0x5A;
inline constexpr uint8_t kOptionAreaKey = 0x69;
// The byte whose write erases the sector it lands in while the controller is
// unlocked for sector erase.
inline constexpr uint8_t kEraseTrigger = 0x88;

// Code erase pages and their 1 KB sectors.
inline constexpr uint32_t kCodeErasePage = 128;
inline constexpr uint32_t kCodeSector = 1024;
inline constexpr uint32_t kOptionAreaSize = 256;
inline constexpr uint32_t kOptionPage = 128;

// The CPU-mode set-up program: MOV sfr,#value; MOV A,#1; MOV DPTR,#address;
// MOVX @DPTR,A. Each instruction travels as a 24-bit word whose high byte is
// the opcode.
inline constexpr uint8_t kCpuModeSfr = 0xB1;
inline constexpr uint8_t kCpuModeNormal = 0x5A;  // device-file Cpu 1
inline constexpr uint8_t kCpuModeFast = 0xA5;    // device-file Cpu 2, and fast code writes
inline constexpr uint16_t kCpuModeLatch = 0xFE00;
inline constexpr uint8_t kOpMovDirect = 0x75;
inline constexpr uint8_t kOpMovA = 0x74;
inline constexpr uint8_t kOpMovDptr = 0x90;
inline constexpr uint8_t kOpMovxStore = 0xF0;

inline constexpr std::array<uint32_t, 4> cpuModeProgram(uint8_t value) {
    return {uint32_t{kOpMovDirect} << 16 | uint32_t{kCpuModeSfr} << 8 | value, uint32_t{kOpMovA} << 16 | 0x01,
            uint32_t{kOpMovDptr} << 16 | kCpuModeLatch, uint32_t{kOpMovxStore} << 16};
}

// Power states of kCmdSetPowerState.
inline constexpr uint8_t kPowerStateOff = 3;
inline constexpr uint8_t kPowerStateFailed = 4;
inline constexpr uint8_t kPowerStateIdle = 8;

// Mode bytes of kCmdPowerOnTarget (the last four parameters).
inline constexpr std::array<uint8_t, 4> kPowerCycle = {0, 0, 10, 49};
inline constexpr std::array<uint8_t, 4> kPowerCycleRetry = {0, 0, 10, 177};
inline constexpr std::array<uint8_t, 4> kAwaitExternalPower = {0, 27, 50, 10};
inline constexpr std::array<uint8_t, 4> kResetHigh = {0x80, 0, 0x37, 0};
inline constexpr std::array<uint8_t, 4> kResetLow = {0xC0, 0, 0x37, 0};
inline constexpr std::array<uint8_t, 4> kRepower = {0x20, 0, 0x37, 0};

}  // namespace quenlor::flash
