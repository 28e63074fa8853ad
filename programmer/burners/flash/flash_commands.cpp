/*
 * Builds each Flash burner request as a 65-byte report and hands it to the link session, then
 * waits for the reply. Byte 0 stays the report id 0 and byte 1 holds the command code. Most public
 * commands go through ackExchange, which expects one acknowledge byte, or statusExchange, which
 * expects the acknowledge plus one status byte; both are built on send and await, and verdicts go
 * to the session through Judge or Fail. Block reads and writes of programmer memory are split by
 * forEachPiece into 32-byte pieces, each its own request and reply. Arguments that cannot fit a
 * report or an address field are refused with NotSent before anything is sent.
 */
#include "programmer/burners/flash/flash_commands.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/clock.h"
#include "protocol/flash_protocol.h"

namespace quenlor {

using namespace flash;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Reply byte 0 that counts as the acknowledge; acknowledged() rejects any other value.
constexpr uint8_t kAck = 3;
// Length of one read attempt in ms for most waits; short pieces of 16-bit block reads use 1000 ms
// instead.
constexpr uint32_t kReadMs = 2000;
// Bytes per block piece, and the fixed payload size of fast write and channel write. A full piece
// with a 3-byte address fills report bytes 2..37.
constexpr size_t kPiece = 32;

// Overall deadlines. Memory commands answer within milliseconds on a live
// probe; a whole-chip erase, the chip connection and the TQ programmer's own
// area work take longer.
constexpr milliseconds kMemoryDeadline = seconds(5);
// Used only by FlashCmdLinkEraseCode.
constexpr milliseconds kEraseDeadline = seconds(10);
// Shared by the setup-style commands: TQ finish, power, comm type, end automatic, read mode, read
// channel and the instruction commands.
constexpr milliseconds kSetupDeadline = seconds(10);
// Used only by FlashCmdConnectChip, together with up to 500 reads.
constexpr milliseconds kConnectDeadline = seconds(30);
// Bounds the TQ area commands and the channel write, which wait for a status reply.
constexpr milliseconds kTqAreaDeadline = seconds(200);

using Report = std::array<uint8_t, 65>;

// Zeroed report with only the command code set, so unused payload bytes go out as zeros.
Report report(uint8_t code) {
    Report r{};
    r[1] = code;
    return r;
}

// Little-endian 16-bit field that keeps only the low 16 bits of value. For example, 0x1234 gives
// r[at] = 0x34 and r[at+1] = 0x12.
void put16(Report& r, size_t at, uint32_t value) {
    r[at] = static_cast<uint8_t>(value);
    r[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A block of `length` bytes at `address` stays inside an address field of
// `limit` bytes.
bool fits(uint32_t address, uint32_t length, uint32_t limit) { return address < limit && length <= limit - address; }

// Target memory commands address 64 KB, and the check runs in 32 bits so it never wraps. Address
// 0xFFF0 with count 16 fits (0x10000 - 0xFFF0 = 16); count 17 does not.
bool memoryFits(uint16_t address, uint32_t count) { return count <= 0x10000u - address; }

// TQ erase and blank-check layout: block in bytes 2..9, pair1 at 10..11, pair2 at 12..13, bytes
// 14..15 left zero, sectorSize at 16..17, then sectorCount, value and areaCode in 18..20.
Report areaReport(uint8_t code, const std::array<uint8_t, 8>& block, uint16_t pair1, uint16_t pair2,
                  uint16_t sectorSize, uint8_t sectorCount, uint8_t value, uint8_t areaCode) {
    Report r = report(code);
    std::copy(block.begin(), block.end(), r.begin() + 2);
    put16(r, 10, pair1);
    put16(r, 12, pair2);
    put16(r, 16, sectorSize);
    r[18] = sectorCount;
    r[19] = value;
    r[20] = areaCode;
    return r;
}

// Command and key are each followed by their register id, the address sits at 6..7 and the count
// in byte 8; callers add any payload from byte 9. The count is cut to one byte, so callers keep it
// within their own limits.
Report memoryReport(uint8_t code, uint8_t command, uint8_t key, uint16_t address, uint32_t count) {
    Report r = report(code);
    r[2] = command;
    r[3] = kRegFlashCommand;
    r[4] = key;
    r[5] = kRegFlashKey;
    put16(r, 6, address);
    r[8] = static_cast<uint8_t>(count);
    return r;
}

// A block request's head: the piece's address, low byte first, in
// `addressBytes`, then its length.
Report blockReport(uint8_t code, size_t addressBytes, uint32_t at, uint32_t n) {
    Report r = report(code);
    // For 3 address bytes and at = 0x012345, this writes 0x45, 0x23, 0x01 into bytes 2..4 and the
    // length into byte 5. Data, when there is any, follows from byte 3 + addressBytes.
    for (size_t i = 0; i < addressBytes; ++i) r[2 + i] = static_cast<uint8_t>(at >> (8 * i));
    r[2 + addressBytes] = static_cast<uint8_t>(n);
    return r;
}

}  // namespace

// writeMs bounds the output transfer; the session's result is returned as it is.
bool FlashCommands::send(const Report& r, uint32_t writeMs) { return session_.SendReport(r.data(), writeMs); }

// Up to `reads` reads of `length` bytes, each of `readMs`, all within
// `deadline`; the first reply that arrives decides.
bool FlashCommands::await(uint8_t* buffer, uint32_t length, uint32_t reads, uint32_t readMs, milliseconds deadline) {
    return session_.AwaitReply(buffer, length, {reads, readMs, deadline});
}

// The comparison is handed to the session, and its verdict is what the command returns.
bool FlashCommands::acknowledged(uint8_t first) { return session_.Judge(first == kAck); }

// A failed send returns at once without reading; otherwise exactly one byte is awaited and must be
// the acknowledge.
bool FlashCommands::ackExchange(const Report& r, uint32_t writeMs, uint32_t reads, milliseconds deadline) {
    if (!send(r, writeMs)) return false;
    uint8_t reply[1] = {};
    return await(reply, 1, reads, kReadMs, deadline) && acknowledged(reply[0]);
}

// Writes with a fixed 1000 ms and reads a 2-byte reply. status is written only on success, so a
// failure leaves the caller's value unchanged.
bool FlashCommands::statusExchange(const Report& r, uint32_t reads, milliseconds deadline, uint8_t& status) {
    if (!send(r, 1000)) return false;
    uint8_t reply[2] = {};
    if (!await(reply, 2, reads, kReadMs, deadline) || !acknowledged(reply[0])) return false;
    status = reply[1];
    return true;
}

template <typename Piece>
bool FlashCommands::forEachPiece(uint32_t address, uint32_t length, Piece piece) {
    // piece gets the absolute address, the offset into the caller's buffer and the piece length. A
    // length of 70 gives pieces of 32, 32 and 6 at offsets 0, 32 and 64. The first failing piece
    // stops the loop.
    for (uint32_t done = 0; done < length; done += kPiece) {
        const uint32_t n = std::min<uint32_t>(kPiece, length - done);
        if (!piece(address + done, done, n)) return false;
    }
    // Reached only when every piece succeeded, or at once for length 0, which sends nothing and
    // still counts as a success.
    return session_.Judge(true);
}

bool FlashCommands::writeBlock(uint8_t code, size_t addressBytes, const uint8_t* data, uint32_t address,
                              uint32_t length) {
    // 1u << 24 limits 24-bit blocks to 16 MB and 1u << 16 limits 16-bit blocks to 64 KB. A null
    // data pointer passes only with length 0.
    if ((length && !data) || !fits(address, length, 1u << (8 * addressBytes)))
        return session_.Fail(LinkOutcome::NotSent);
    return forEachPiece(address, length, [&](uint32_t at, uint32_t done, uint32_t n) {
        Report r = blockReport(code, addressBytes, at, n);
        std::memcpy(&r[3 + addressBytes], data + done, n);
        // Full pieces get 2000 ms to be written and the shorter last piece 1000 ms. Each then
        // needs an acknowledge within up to 4 reads and 8 s.
        return ackExchange(r, n == kPiece ? 2000 : 1000, 4, seconds(8));
    });
}

bool FlashCommands::readBlock(uint8_t code, size_t addressBytes, uint8_t* buffer, uint32_t address, uint32_t length,
               bool shortPieceFaster) {
    if ((length && !buffer) || !fits(address, length, 1u << (8 * addressBytes)))
        return session_.Fail(LinkOutcome::NotSent);
    return forEachPiece(address, length, [&](uint32_t at, uint32_t done, uint32_t n) {
        const Report r = blockReport(code, addressBytes, at, n);
        // Only 16-bit reads pass shortPieceFaster. There a full piece is written within 2000 ms,
        // and a short last piece within 1000 ms with a 1000 ms read. 24-bit reads always use 1000
        // ms writes and kReadMs reads.
        const bool shortPiece = shortPieceFaster && n < kPiece;
        if (!send(r, shortPieceFaster && !shortPiece ? 2000 : 1000)) return false;
        const uint32_t readMs = shortPiece ? 1000 : kReadMs;
        // The reply is the piece's data itself with no acknowledge byte, so it lands straight in
        // the caller's buffer at its offset. One read is made, with a deadline equal to its
        // length.
        return await(buffer + done, n, 1, readMs, milliseconds(readMs));
    });
}

bool FlashCommands::FlashCmdSetOfflineMode() { return ackExchange(report(kCmdSetOfflineMode), 1000, 4, seconds(8)); }

bool FlashCommands::FlashCmdSetOnlineMode() { return ackExchange(report(kCmdSetOnlineMode), 1000, 4, seconds(8)); }

// Three address bytes: the block must end below 0x1000000.
bool FlashCommands::FlashCmdWriteBlock24(const uint8_t* data, uint32_t address, uint32_t length) {
    return writeBlock(kCmdWriteBlock24, 3, data, address, length);
}

bool FlashCommands::FlashCmdReadBlock24(uint8_t* buffer, uint32_t address, uint32_t length) {
    return readBlock(kCmdReadBlock24, 3, buffer, address, length, false);
}

// Two address bytes: address plus length must stay within 64 KB.
bool FlashCommands::FlashCmdWriteBlock16(const uint8_t* data, uint32_t address, uint32_t length) {
    return writeBlock(kCmdWriteBlock16, 2, data, address, length);
}

bool FlashCommands::FlashCmdReadBlock16(uint8_t* buffer, uint32_t address, uint32_t length) {
    return readBlock(kCmdReadBlock16, 2, buffer, address, length, true);
}

bool FlashCommands::FlashCmdTqErase(const std::array<uint8_t, 8>& block, uint16_t pair1, uint16_t pair2,
                                   uint16_t sectorSize, uint8_t sectorCount, uint8_t value, uint8_t areaCode,
                                   uint8_t& status) {
    // Up to 100 reads within 200 s while the programmer works on the area before its status comes.
    return statusExchange(areaReport(kCmdTqErase, block, pair1, pair2, sectorSize, sectorCount, value, areaCode), 100,
                          kTqAreaDeadline, status);
}

bool FlashCommands::FlashCmdTqBlankCheck(const std::array<uint8_t, 8>& block, uint16_t pair1, uint16_t pair2,
                                        uint16_t sectorSize, uint8_t sectorCount, uint8_t value, uint8_t areaCode,
                                        uint8_t& status) {
    return statusExchange(areaReport(kCmdTqBlankCheck, block, pair1, pair2, sectorSize, sectorCount, value, areaCode),
                          100, kTqAreaDeadline, status);
}

bool FlashCommands::tqBlockCommand(uint8_t code, const std::array<uint8_t, 11>& block, uint8_t areaCode,
                                  uint8_t& status) {
    Report r = report(code);
    std::copy(block.begin(), block.end(), r.begin() + 2);
    // The 11 block bytes fill bytes 2..12, so areaCode follows in byte 13.
    r[13] = areaCode;
    return statusExchange(r, 100, kTqAreaDeadline, status);
}

bool FlashCommands::FlashCmdTqProgram(const std::array<uint8_t, 11>& block, uint8_t areaCode, uint8_t& status) {
    return tqBlockCommand(kCmdTqProgram, block, areaCode, status);
}

bool FlashCommands::FlashCmdTqVerify(const std::array<uint8_t, 11>& block, uint8_t areaCode, uint8_t& status) {
    return tqBlockCommand(kCmdTqVerify, block, areaCode, status);
}

bool FlashCommands::FlashCmdTqProgramSnId(uint8_t mode, const std::array<uint8_t, 8>& serial, uint16_t step1,
                           const std::array<uint8_t, 8>& id, uint16_t step2, uint8_t& status) {
    // Layout: mode in 2, serial in 3..10, step1 at 11..12, id in 13..20, step2 at 21..22.
    Report r = report(kCmdTqProgramSnId);
    r[2] = mode;
    std::copy(serial.begin(), serial.end(), r.begin() + 3);
    put16(r, 11, step1);
    std::copy(id.begin(), id.end(), r.begin() + 13);
    put16(r, 21, step2);
    return statusExchange(r, 100, kTqAreaDeadline, status);
}

// Only an acknowledge is expected, with up to 100 reads within 10 s.
bool FlashCommands::FlashCmdTqFinish() { return ackExchange(report(kCmdTqFinish), 1000, 100, kSetupDeadline); }

bool FlashCommands::FlashCmdTqSetParameter(uint8_t tck, uint8_t por, uint16_t dack) {
    Report r = report(kCmdTqSetParameter);
    r[2] = tck;
    r[3] = por;
    put16(r, 4, dack);
    r[6] = 0x01;
    if (!send(r, 1000)) return false;
    uint8_t reply[2] = {};
    // A 2-byte reply is read, but only byte 0 decides the result.
    return await(reply, 2, 4, kReadMs, seconds(8)) && acknowledged(reply[0]);
}

bool FlashCommands::FlashCmdTqConnect(const uint8_t* chipId12, uint8_t powerMode, uint8_t resetDuration,
                       std::array<uint8_t, 3>& reply) {
    // Cleared first so every early return, including the refusal of a null chipId12, leaves zeros.
    reply.fill(0);
    if (!chipId12) return session_.Fail(LinkOutcome::NotSent);
    Report r = report(kCmdTqConnect);
    // Exactly 12 bytes are copied, so chipId12 must point at least that far.
    std::memcpy(&r[2], chipId12, 12);
    r[14] = powerMode;
    r[15] = resetDuration;
    if (!send(r, 1000)) return false;
    // Unlike ackExchange, the whole 3-byte reply stays with the caller even when byte 0 is not the
    // acknowledge.
    return await(reply.data(), 3, 5, kReadMs, seconds(10)) && acknowledged(reply[0]);
}

bool FlashCommands::FlashCmdSetPowerState(uint8_t flags) {
    Report r = report(kCmdSetPowerState);
    r[2] = flags;
    return ackExchange(r, 1000, 20, kSetupDeadline);
}

bool FlashCommands::FlashCmdPowerOnTarget(uint16_t tck, uint16_t por, uint16_t dack, uint8_t d, uint8_t e, uint8_t f,
                                         uint8_t g) {
    Report r = report(kCmdPowerOnTarget);
    // tck, por and dack take two little-endian bytes each in 2..7, then d, e, f and g fill 8..11.
    put16(r, 2, tck);
    put16(r, 4, por);
    put16(r, 6, dack);
    r[8] = d;
    r[9] = e;
    r[10] = f;
    r[11] = g;
    return ackExchange(r, 1000, 20, kSetupDeadline);
}

bool FlashCommands::FlashCmdSetCommType(uint8_t commType) {
    Report r = report(kCmdSetCommType);
    r[2] = commType;
    return ackExchange(r, 1000, 20, kSetupDeadline);
}

bool FlashCommands::FlashCmdConnectChip(const uint8_t* chipId12, uint8_t targetMode, uint8_t reset) {
    if (!chipId12) return session_.Fail(LinkOutcome::NotSent);
    Report r = report(kCmdConnectChip);
    std::memcpy(&r[2], chipId12, 12);
    r[14] = targetMode;
    r[15] = reset;
    // Up to 500 reads within 30 s, since the chip connection takes longer than the other commands.
    return ackExchange(r, 1000, 500, kConnectDeadline);
}

bool FlashCommands::FlashCmdEndAutomatic() { return ackExchange(report(kCmdEndAutomatic), 1000, 20, kSetupDeadline); }

bool FlashCommands::FlashCmdMemoryWriteByte(uint8_t value, uint16_t address) {
    Report r = report(kCmdMemoryWriteByte);
    put16(r, 2, address);
    // Byte count of 1, then the value in byte 5.
    r[4] = 1;
    r[5] = value;
    return ackExchange(r, 1000, 10, kMemoryDeadline);
}

bool FlashCommands::FlashCmdMemRead(uint8_t* buffer, uint8_t command, uint8_t key, uint16_t address, uint32_t count) {
    // Refused before sending: a null buffer with a nonzero count, more than 32 bytes, or a block
    // running past 0xFFFF.
    if ((count && !buffer) || count > kFlashMemReadMax || !memoryFits(address, count))
        return session_.Fail(LinkOutcome::NotSent);
    if (!send(memoryReport(kCmdMemRead, command, key, address, count), 1000)) return false;
    uint8_t reply[1 + kFlashMemReadMax] = {};
    // The wait always asks for 33 bytes, the acknowledge plus the largest read, whatever count is.
    // Up to 10000 reads are allowed but bounded by the 5 s deadline.
    if (!await(reply, sizeof reply, 10000, kReadMs, kMemoryDeadline) || !acknowledged(reply[0])) return false;
    // Only the first count data bytes after the acknowledge are copied. Count 0 copies nothing but
    // still needs the acknowledge.
    if (count) std::memcpy(buffer, reply + 1, count);
    return true;
}

bool FlashCommands::FlashCmdMemWrite(const uint8_t* data, uint8_t command, uint8_t key, uint16_t address,
                                    uint32_t count) {
    // The payload starts at byte 9, so 56 bytes reach byte 64, the report's last.
    if ((count && !data) || count > kFlashMemWriteMax || !memoryFits(address, count))
        return session_.Fail(LinkOutcome::NotSent);
    Report r = memoryReport(kCmdMemWrite, command, key, address, count);
    if (count) std::memcpy(&r[9], data, count);
    return ackExchange(r, 1000, 10000, kMemoryDeadline);
}

bool FlashCommands::FlashCmdLinkEraseCode(uint8_t command, uint8_t key, uint16_t address) {
    Report r = memoryReport(kCmdLinkEraseCode, command, key, address, 0x01);
    // The count byte is 1, and a fixed payload byte is placed at byte 9.
    r[9] = 0x88;
    return ackExchange(r, 1000, 10, kEraseDeadline);
}

bool FlashCommands::FlashCmdFastWrite(const uint8_t* data32, uint16_t address) {
    // A 32-byte write must end within 64 KB, so the address may be at most 0xFFE0.
    if (!data32 || !memoryFits(address, kPiece)) return session_.Fail(LinkOutcome::NotSent);
    // Command and key bytes are sent as zero for this command.
    Report r = memoryReport(kCmdFastWrite, 0x00, 0x00, address, kPiece);
    std::memcpy(&r[9], data32, kPiece);
    return ackExchange(r, 1000, 10000, kMemoryDeadline);
}

bool FlashCommands::FlashCmdSetReadMode(uint16_t address, uint8_t mode, uint8_t& status) {
    Report r = report(kCmdSetReadMode);
    put16(r, 2, address);
    r[4] = mode;
    return statusExchange(r, 100, kSetupDeadline, status);
}

bool FlashCommands::FlashCmdReadChannel(std::array<uint8_t, 32>& record, uint8_t value, uint8_t& byte) {
    Report r = report(kCmdReadChannel);
    r[2] = value;
    if (!send(r, 1000)) return false;
    uint8_t reply[64] = {};
    // A 64-byte reply: the acknowledge, then the byte returned in `byte`, then the 32-byte record
    // from offset 2.
    if (!await(reply, sizeof reply, 100, kReadMs, kSetupDeadline) || !acknowledged(reply[0])) return false;
    byte = reply[1];
    std::copy_n(reply + 2, record.size(), record.begin());
    return true;
}

bool FlashCommands::FlashCmdWriteChannel(const uint8_t* data32, uint8_t& status) {
    if (!data32) return session_.Fail(LinkOutcome::NotSent);
    Report r = report(kCmdWriteChannel);
    // Byte 2 carries the length 32 and the data follows in bytes 3..34.
    r[2] = static_cast<uint8_t>(kPiece);
    std::memcpy(&r[3], data32, kPiece);
    return statusExchange(r, 100, kTqAreaDeadline, status);
}

bool FlashCommands::FlashCmdRunInstruction(const std::array<uint8_t, 6>& bytes, uint8_t& status) {
    Report r = report(kCmdInstructions);
    // Shares its command code with FlashCmdExecInstructions; byte 2 picks the operation.
    r[2] = kRunInstruction;
    std::copy(bytes.begin(), bytes.end(), r.begin() + 3);
    return statusExchange(r, 100, kSetupDeadline, status);
}

bool FlashCommands::FlashCmdExecInstructions(const std::array<uint32_t, 4>& words) {
    Report r = report(kCmdInstructions);
    r[2] = kExecInstructions;
    for (size_t i = 0; i < words.size(); ++i)
        for (size_t b = 0; b < 3; ++b) r[3 + 3 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    return ackExchange(r, 1000, 20, kSetupDeadline);
}

}  // namespace quenlor
