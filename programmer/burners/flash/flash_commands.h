#pragma once
// The Flash burner's command set: one 65-byte output report per request
// (report id 0, the command code, the payload, zeros) and a short reply, each
// through the link session of the open programmer, which keeps how the last
// command ended and bounds every wait. Each command returns true when the
// acknowledge (reply byte 0 = 3) arrived. Nothing here logs: the caller
// reports.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "programmer/core/link_session.h"

namespace quenlor {

// Largest transfers of one memory command.
inline constexpr uint32_t kFlashMemReadMax = 32;
inline constexpr uint32_t kFlashMemWriteMax = 56;

// A view of the session: it holds nothing of its own, so a burner makes one
// whenever it needs the commands.
class FlashCommands {
public:
    explicit FlashCommands(LinkSession& session) : session_(session) {}

    LinkOutcome LastOutcome() const { return session_.LastOutcome(); }

    // ---- programmer modes (TQ)
    bool FlashCmdSetOfflineMode();
    bool FlashCmdSetOnlineMode();

    // ---- programmer memory, in 32-byte pieces. A block that would run past its
    // address field (24 or 16 bits) is refused before anything is sent.
    bool FlashCmdWriteBlock24(const uint8_t* data, uint32_t address, uint32_t length);
    bool FlashCmdReadBlock24(uint8_t* buffer, uint32_t address, uint32_t length);
    bool FlashCmdWriteBlock16(const uint8_t* data, uint32_t address, uint32_t length);
    bool FlashCmdReadBlock16(uint8_t* buffer, uint32_t address, uint32_t length);

    // ---- TQ area commands; `status` gets reply byte 1.
    bool FlashCmdTqErase(const std::array<uint8_t, 8>& block, uint16_t pair1, uint16_t pair2, uint16_t sectorSize,
                         uint8_t sectorCount, uint8_t value, uint8_t areaCode, uint8_t& status);
    bool FlashCmdTqBlankCheck(const std::array<uint8_t, 8>& block, uint16_t pair1, uint16_t pair2, uint16_t sectorSize,
                              uint8_t sectorCount, uint8_t value, uint8_t areaCode, uint8_t& status);
    bool FlashCmdTqProgram(const std::array<uint8_t, 11>& block, uint8_t areaCode, uint8_t& status);
    bool FlashCmdTqVerify(const std::array<uint8_t, 11>& block, uint8_t areaCode, uint8_t& status);
    bool FlashCmdTqProgramSnId(uint8_t mode, const std::array<uint8_t, 8>& serial, uint16_t step1,
                               const std::array<uint8_t, 8>& id, uint16_t step2, uint8_t& status);
    bool FlashCmdTqFinish();

    // ---- TQ on-line connection
    // 0x22: the on-line parameters.
    bool FlashCmdTqSetParameter(uint8_t tck, uint8_t por, uint16_t dack);
    // 0x24: connects the chip with the twelve chip-id bytes, the power mode and
    // the reset duration. `reply` gets the 3-byte answer (zeros when none came);
    // true when its byte 0 is the acknowledge.
    bool FlashCmdTqConnect(const uint8_t* chipId12, uint8_t powerMode, uint8_t resetDuration,
                           std::array<uint8_t, 3>& reply);

    // ---- target power and connection (LINK)
    bool FlashCmdSetPowerState(uint8_t flags);
    bool FlashCmdPowerOnTarget(uint16_t tck, uint16_t por, uint16_t dack, uint8_t d, uint8_t e, uint8_t f, uint8_t g);
    // 0x30: the chip's debug interface (1 SWD, else JTAG).
    bool FlashCmdSetCommType(uint8_t commType);
    // 0x90: the twelve chip-id bytes, the target mode byte and the reset byte;
    // true when the chip answered.
    bool FlashCmdConnectChip(const uint8_t* chipId12, uint8_t targetMode, uint8_t reset);
    // 0x5A: tells the probe the automatic operation ended; true when it answered.
    bool FlashCmdEndAutomatic();

    // ---- target memory through the probe (16-bit addresses). The command and
    // key bytes pick the space (code, EEPROM, option area).
    bool FlashCmdMemoryWriteByte(uint8_t value, uint16_t address);
    // At most kFlashMemReadMax bytes.
    bool FlashCmdMemRead(uint8_t* buffer, uint8_t command, uint8_t key, uint16_t address, uint32_t count);
    // At most kFlashMemWriteMax bytes.
    bool FlashCmdMemWrite(const uint8_t* data, uint8_t command, uint8_t key, uint16_t address, uint32_t count);
    bool FlashCmdLinkEraseCode(uint8_t command, uint8_t key, uint16_t address);
    // 0x8C: 32 bytes of code in the fast-write layout (after the fast CPU mode).
    bool FlashCmdFastWrite(const uint8_t* data32, uint16_t address);
    bool FlashCmdSetReadMode(uint16_t address, uint8_t mode, uint8_t& status);
    bool FlashCmdReadChannel(std::array<uint8_t, 32>& record, uint8_t value, uint8_t& byte);
    // 0x8B: 32 bytes to the address the read mode named (mode 2: write).
    bool FlashCmdWriteChannel(const uint8_t* data32, uint8_t& status);

    // ---- target CPU
    bool FlashCmdRunInstruction(const std::array<uint8_t, 6>& bytes, uint8_t& status);
    bool FlashCmdExecInstructions(const std::array<uint32_t, 4>& words);

private:
    using Report = std::array<uint8_t, kLinkReportSize>;
    bool send(const Report& r, uint32_t writeMs);
    bool await(uint8_t* buffer, uint32_t length, uint32_t reads, uint32_t readMs, std::chrono::milliseconds deadline);
    bool acknowledged(uint8_t first);
    bool ackExchange(const Report& r, uint32_t writeMs, uint32_t reads, std::chrono::milliseconds deadline);
    bool statusExchange(const Report& r, uint32_t reads, std::chrono::milliseconds deadline, uint8_t& status);
    template <typename Piece>
    bool forEachPiece(uint32_t address, uint32_t length, Piece piece);
    bool writeBlock(uint8_t code, size_t addressBytes, const uint8_t* data, uint32_t address, uint32_t length);
    bool readBlock(uint8_t code, size_t addressBytes, uint8_t* buffer, uint32_t address, uint32_t length,
                   bool shortPieceFaster);
    bool tqBlockCommand(uint8_t code, const std::array<uint8_t, 11>& block, uint8_t areaCode, uint8_t& status);

    LinkSession& session_;
};

}  // namespace quenlor
