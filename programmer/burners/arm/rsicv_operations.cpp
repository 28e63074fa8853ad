// The RISC-V chip operations. Every chip access is a frame of the serial
// loader, carried in HID reports through the programmer's UART bridge or
// written straight to a serial port.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/crc16.h"
#include "platform/language.h"
#include "platform/own_texts.h"
#include "platform/profile_store.h"
#include "platform/serial_port.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/settings_dialogs.h"

namespace quenlor {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kBlock = 1024;
constexpr uint32_t kPiece = 32;
constexpr uint32_t kChipIdRead = 64;
constexpr uint8_t kAfterProgramCode = 232;
constexpr std::chrono::milliseconds kChecksumReplyTime{2000};
// The checksum program's answer over a serial port: its first 16 bytes.
constexpr size_t kChecksumReplyBytes = 16;
constexpr const char* kReadSizeKey = "RsicvReadSize";

// Formats an address as 0x and eight upper-case hex digits, such as 0x10000400, for the failure
// texts; sixteen chars hold the eleven this needs.
std::string at(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", address);
    return text;
}

}  // namespace

void CRsicvBurner::logStep(const char* chinese, const char* english) const {
    LogLine(pickText(m_language, chinese, english));
}

// Only FLASH images with the encrypt byte set to 1 are XOR-ed; OTP and RAM writes always go out
// unchanged.
bool CRsicvBurner::encrypting() const {
    return field(kRsicvMemoryType, 1) == kRsicvFlash && field(kRsicvEncrypt, 1) == 1;
}

// Returns a copy of `count` bytes; when encrypting, each whole 4-byte word is XOR-ed with the
// encryption word low byte first, so word 0x11223344 XORs bytes 44 33 22 11. A tail shorter than
// four bytes keeps its bytes as they are.
std::vector<uint8_t> CRsicvBurner::outgoing(const uint8_t* data, size_t count) const {
    std::vector<uint8_t> block(data, data + count);
    if (!encrypting()) return block;
    const uint32_t word = field(kRsicvEncryptWord);
    for (size_t i = 0; i + 4 <= block.size(); i += 4)
        for (size_t b = 0; b < 4; ++b) block[i + b] ^= static_cast<uint8_t>(word >> (8 * b));
    return block;
}

// Opens the link at the current baud, power-cycling the chip when asked; on failure only a refusal
// of the link itself is reported as Refused, any other failure takes the chip's cause.
bool CRsicvBurner::connectChip(const char* step, bool powerCycle) {
    if (RsicvLink().Connect(m_baud, powerCycle)) return true;
    // The loader's frames are never refused by the programmer: a refusal is
    // of its own bridge command, and the chip was never reached.
    const StepCause cause = LinkCause() == StepCause::Refused ? StepCause::Refused : ChipCause();
    return FailStep(step, Text(IDS_CONNECT_CHIP_CHECK), {}, cause);
}

// Over a serial port the port is closed and reopened on its node at the handshake baud, failing
// when no node is set; over the bridge the bridge is stopped and a handshake sent, in that order.
bool CRsicvBurner::switchToFastBaud(const char* step) {
    CRsicvUsbPack& link = RsicvLink();
    bool ok = false;
    if (link.SerialLink()) {
        link.serialPort().close();
        ok = !link.comNode().empty() &&
             link.serialPort().open(link.comNode(), static_cast<int>(CRsicvUsbPack::kHandshakeBaud));
    } else {
        ok = link.StopBridge() && link.Handshake();
    }
    return ok || FailStep(step, ownText(IDS_RSICV_BAUD_SWITCH_FAILED, m_language));
}

// Reads 64 bytes at the device file's chip-ID address but compares only the first with the
// one-byte chip ID, so a read failure and a wrong ID give different causes.
bool CRsicvBurner::checkChipId(const char* step) {
    std::array<uint8_t, kChipIdRead> id{};
    if (!RsicvLink().ReadBlock(field(kRsicvChipIdAddress), id.data(), kChipIdRead))
        return FailStep(step, "读取CP_ID失败");
    if (id[0] != field(kRsicvChipId, 1)) return FailStep(step, "CP_ID Error!", {}, StepCause::Mismatch);
    return true;
}

// Without a tail every frame is a full 1024 bytes, the last one running past `length` when it is
// not a multiple; with a tail, length 2600 goes as blocks at +0 and +1024 and then one 552-byte
// frame at +2048. The first frame sent carries the start flag.
bool CRsicvBurner::writeBlocks(const char* step, uint32_t length, bool withTail) {
    CRsicvUsbPack& link = RsicvLink();
    const uint32_t burn = field(kRsicvBurnAddress);
    const auto memory = static_cast<uint8_t>(field(kRsicvMemoryType, 1));
    const uint32_t whole = withTail ? length / kBlock * kBlock : length;
    const uint8_t* code = CodeImage().data();
    for (uint32_t offset = 0; offset < whole; offset += kBlock) {
        const std::vector<uint8_t> block = outgoing(code + offset, kBlock);
        if (!link.WriteBlock(burn + offset, block.data(), kBlock, offset == 0, memory))
            return FailStep(
                step, ownText(IDS_RSICV_WRITE_FAILED_AT, m_language, {at(burn + offset)}),
                burn + offset);
        ProgressPos(static_cast<int>(offset / kBlock));
    }
    // Zero when `withTail` is false, since `whole` is then `length`.
    const uint32_t rest = length - whole;
    if (rest != 0) {
        const std::vector<uint8_t> tail = outgoing(code + whole, rest);
        if (!link.WriteBlock(burn + whole, tail.data(), rest, whole == 0, memory))
            return FailStep(
                step, ownText(IDS_RSICV_WRITE_FAILED_AT, m_language, {at(burn + whole)}),
                burn + whole);
    }
    return true;
}

bool CRsicvBurner::Erase() {
    // One command-3 frame carries the erase start and the two-byte block count from the device
    // records.
    if (RsicvLink().SendCmd3(field(kRsicvEraseStart), static_cast<uint16_t>(field(kRsicvEraseBlocks, 2)))) return true;
    return FailStep("erase", ownText(IDS_RSICV_ERASE_FAILED, m_language));
}

bool CRsicvBurner::Program() {
    // The image length is capped at the 1 MiB code area, and progress counts 1024-byte blocks.
    const uint32_t length = std::min(field(kRsicvImageLength1K), kRsicvCodeSize);
    ProgressRange(static_cast<int>(length / kBlock));
    // Program connects with a power cycle itself, unlike WriteImage, which relies on the
    // connection AutoProgram made.
    return connectChip("program", true) && writeBlocks("program", length, false);
}

bool CRsicvBurner::writeSerialNumber() {
    // The number goes highest byte first, in a 16-byte block.
    std::array<uint8_t, 16> data{};
    const uint64_t serial = Config().serialNumber.get();
    // Big-endian: serial 0x0102030405060708 becomes bytes 01 02 … 08, followed by eight zero
    // bytes.
    for (size_t i = 0; i < 8; ++i) data[i] = static_cast<uint8_t>(serial >> (8 * (7 - i)));
    if (RsicvLink().WriteBlock(kRsicvSerialAddress, data.data(), data.size(), true, kRsicvOtp)) return true;
    return FailStep("serial number",
                    ownText(IDS_RSICV_SERIAL_WRITE_FAILED, m_language),
                    kRsicvSerialAddress);
}

bool CRsicvBurner::WriteImage() {
    // Uses the 32-byte length field, not the 1K one Program and Verify use, and sends the
    // remainder as a short tail frame.
    const uint32_t length = std::min(field(kRsicvImageLength32), kRsicvCodeSize);
    const uint32_t n = length / kBlock;
    const uint32_t r = length % kBlock;
    // Progress counts whole blocks plus 32-byte pieces of the tail: length 2600 gives 2 + 552/32 =
    // 2 + 17 = 19 steps. The position is set to the end afterwards because the tail frame does not
    // move it.
    ProgressRange(static_cast<int>(n + r / kPiece));
    if (!writeBlocks("download", length, true)) return false;
    ProgressPos(static_cast<int>(n + r / kPiece));
    if (Config().serialFlags & kArmSerialEnabled) return writeSerialNumber();
    return true;
}

// Connects without a power cycle and reads back 1024-byte blocks; only the first half of the
// 2048-byte buffer is used.
bool CRsicvBurner::Verify() {
    if (!connectChip("verify", false)) return false;
    const uint32_t length = std::min(field(kRsicvImageLength1K), kRsicvCodeSize);
    const uint32_t burn = field(kRsicvBurnAddress);
    ProgressRange(static_cast<int>(length / kBlock));
    std::vector<uint8_t> chip(2 * kBlock);
    for (uint32_t offset = 0; offset < length; offset += kBlock) {
        if (!RsicvLink().ReadBlock(burn + offset, chip.data(), kBlock))
            return FailStep(
                "verify", ownText(IDS_RSICV_READ_FAILED_AT, m_language, {at(burn + offset)}),
                burn + offset);
        // The chip holds the encrypted form, so the comparison is against what `outgoing` would
        // send, not the plain image.
        const std::vector<uint8_t> expected = outgoing(CodeImage().data() + offset, kBlock);
        if (!std::equal(expected.begin(), expected.end(), chip.begin()))
            return FailStep("verify",
                            ownText(IDS_RSICV_VERIFY_FAILED_AT, m_language, {at(burn + offset)}),
                            burn + offset, StepCause::Mismatch);
        ProgressPos(static_cast<int>(offset / kBlock));
    }
    ProgressPos(static_cast<int>(length / kBlock));
    return true;
}

bool CRsicvBurner::sendChecksumRequest(std::array<uint8_t, 64>& reply) {
    const std::array<uint8_t, 14> request = RsicvChecksumRequest(field(kRsicvMemoryType, 1) == kRsicvFlash,
                                                                 field(kRsicvImageLength32), field(kRsicvBurnAddress));
    // Zeroed first so that bytes a short answer leaves untouched cannot match the expected frame.
    reply.fill(0);
    return RsicvLink().Exchange(request.data(), request.size(), reply, kChecksumReplyTime, kChecksumReplyBytes);
}

// The serial number is checked byte by byte against the big-endian form, then the loader is
// checked in 32-byte pieces when one was chosen. After that the checksum program is loaded into
// RAM and started, and its CRC is compared with the local image's.
bool CRsicvBurner::ChecksumTest() {
    CRsicvUsbPack& link = RsicvLink();
    const ArmChipConfig& c = Config();
    const char* step = "verify";
    const std::string mismatch = ownText(IDS_RSICV_CHIP_CHECKSUM_FAILED, m_language);
    if (c.serialFlags & kArmSerialEnabled) {
        std::array<uint8_t, 8> serial{};
        if (!link.ReadBlock(kRsicvSerialAddress, serial.data(), serial.size()))
            return FailStep(step, mismatch, kRsicvSerialAddress);
        const uint64_t expected = c.serialNumber.get();
        for (size_t i = 0; i < 8; ++i)
            if (serial[i] != static_cast<uint8_t>(expected >> (8 * (7 - i))))
                return FailStep(step,
                                ownText(IDS_RSICV_SERIAL_DIFFERS, m_language),
                                kRsicvSerialAddress, StepCause::Mismatch);
    }
    const uint32_t choice = field(kRsicvLoaderChoice, 1);
    if (choice == 1 || choice == 2) {
        const uint32_t loaderAt = field(kRsicvLoaderAddress);
        const uint32_t loaderLength = std::min<uint32_t>(field(kRsicvLoaderLength), kRsicvLoaderSize);
        std::array<uint8_t, kPiece> piece{};
        const std::string differs = ownText(IDS_RSICV_LOADER_DIFFERS, m_language);
        for (uint32_t offset = 0; offset < loaderLength; offset += kPiece) {
            if (!link.ReadBlock(loaderAt + offset, piece.data(), kPiece))
                return FailStep(step, differs, loaderAt + offset);
            if (!std::equal(piece.begin(), piece.end(), m_loader.begin() + offset))
                return FailStep(step, differs, loaderAt + offset, StepCause::Mismatch);
        }
    }
    // The checksum program's length is rounded up to whole 1024-byte blocks, 3000 becoming 3072,
    // and capped at the checksum image area.
    const uint32_t imageLength =
        std::min<uint32_t>((field(kRsicvChecksumImageLength) + kBlock - 1) / kBlock * kBlock, kRsicvChecksumImageSize);
    for (uint32_t offset = 0; offset < imageLength; offset += kBlock) {
        if (!link.WriteBlock(kRsicvRamBase + offset, m_checksumImage.data() + offset, kBlock, offset == 0, kRsicvRam))
            return FailStep(step,
                            ownText(IDS_RSICV_CHECKSUM_WRITE_FAILED, m_language),
                            kRsicvRamBase + offset);
    }
    // A command-4 frame at the RAM base starts the checksum program just written there; the 1 ms
    // pause separates it from the request.
    if (!link.SendCmd4(kRsicvRamBase))
        return FailStep(step, ownText(IDS_RSICV_CHECKSUM_NOT_STARTED, m_language));
    processClock().sleepFor(1ms);
    std::array<uint8_t, 64> reply{};
    if (!sendChecksumRequest(reply))
        return FailStep(step, ownText(IDS_RSICV_CHECKSUM_NO_ANSWER, m_language), {}, ChipCause());
    const uint32_t length = std::min(field(kRsicvImageLength32), kRsicvCodeSize);
    // CRC-16/XMODEM of the plain, unencrypted image over the 32-byte length; it is stored in the
    // records before the reply is judged, even when the check fails.
    const uint16_t crc = crc16Xmodem({CodeImage().data(), length});
    setField(kRsicvImageCrc, 2, crc);
    // A good answer starts D4 C3 B2 A1, ends with EF at byte 15, and holds the CRC high byte first
    // at bytes 13 and 14.
    const bool good = reply[15] == 0xEF && reply[0] == 0xD4 && reply[1] == 0xC3 && reply[2] == 0xB2 &&
                      reply[3] == 0xA1 && reply[13] == static_cast<uint8_t>(crc >> 8) &&
                      reply[14] == static_cast<uint8_t>(crc);
    return good || FailStep(step, mismatch, {}, StepCause::Mismatch);
}

bool CRsicvBurner::AutoProgram() {
    CRsicvUsbPack& link = RsicvLink();
    // Connecting means a power-cycled connect, an ID read and the baud switch; any failure stops
    // the whole operation.
    const auto connectAndSpeedUp = [&] {
        if (!connectChip("connect", true)) return false;
        if (!link.ReadId()) return FailStep("connect", Text(IDS_CONNECT_CHIP_CHECK), {}, ChipCause());
        return switchToFastBaud("connect");
    };
    if (!connectAndSpeedUp() || !checkChipId("chip id")) return false;

    const uint32_t choice = field(kRsicvLoaderChoice, 1);
    // Loader choices 1 and 2 write the loader area into OTP in 32-byte pieces; other values skip
    // it.
    if (choice == 1 || choice == 2) {
        const uint32_t loaderAt = field(kRsicvLoaderAddress);
        const uint32_t loaderLength = std::min<uint32_t>(field(kRsicvLoaderLength), kRsicvLoaderSize);
        for (uint32_t offset = 0; offset < loaderLength; offset += kPiece) {
            if (!link.WriteBlock(loaderAt + offset, m_loader.data() + offset, kPiece, offset == 0, kRsicvOtp))
                return FailStep("loader",
                                ownText(IDS_RSICV_LOADER_WRITE_FAILED, m_language),
                                loaderAt + offset);
        }
        // The chip restarts into the loader it was given.
        if (field(kRsicvReconnect, 1) == 1 && !connectAndSpeedUp()) return false;
    }

    const ArmChipConfig& c = Config();
    // Erase runs only for FLASH images; OTP and RAM targets skip it even with the erase flag set.
    if ((c.areaFlags & kArmAreaEraseCode) && field(kRsicvMemoryType, 1) == kRsicvFlash) {
        logStep("开始擦除", "Start Erase");
        if (!Erase()) return false;
        logStep("擦除成功", "Erase Success");
    }
    if (c.areaFlags & kArmAreaProgramCode) {
        logStep("开始烧录", "Start Download");
        if (!WriteImage()) return false;
        logStep("烧录成功", "Download Success");
    }
    if (c.areaFlags & kArmAreaVerify) {
        logStep("开始校验", "Start Verify");
        if (!ChecksumTest()) return false;
        logStep("校验成功", "Verify Success");
    }
    // Only run mode 3 starts the chip, with a command-4 frame at the startup address.
    if (c.runAfterProgram == 3) {
        logStep("启动", "StartUp");
        if (!link.SendCmd4(field(kRsicvStartupAddress)))
            return FailStep("start up", ownText(IDS_RSICV_CHIP_NOT_STARTED, m_language), {}, ChipCause());
    }
    // The serial number advances only after every step has passed: 0x00FF with step 1 becomes
    // 0x0100, or 0x00FE when bit 3 of the flags is set.
    if (c.serialFlags & kArmSerialEnabled)
        Config().serialNumber.set(NextRsicvSerial(c.serialNumber.get(), c.serialStep.get(), c.serialFlags));
    return true;
}

bool CRsicvBurner::AfterProgram() {
    // A 64-byte report carrying only the code in its first byte; its result is ignored and the
    // call always returns true.
    std::array<uint8_t, 64> message{kAfterProgramCode};
    RsicvLink().SendReport(message.data(), 1000);
    return true;
}

// The start address and flag passed in are unused; the size comes from the window and is refused
// when larger than the caller's buffer.
bool CRsicvBurner::Read(uint32_t, uint8_t* buffer, size_t length, int) {
    if (!buffer) return false;
    const ReadFields fields = CurrentReadFields();
    // A size beyond the read buffer is refused (with its line) before the chip is touched.
    const std::optional<uint32_t> size = RequestedReadSize();
    if (!size) return false;
    // Nothing goes out for a request the chip cannot take.
    if (*size > length)
        return FailStep("read", ownText(IDS_RSICV_READ_SIZE_TOO_LARGE, m_language),
                        {}, StepCause::NotSent);
    m_readSize = *size;
    // The accepted size is remembered under SET before the address is taken or the chip touched,
    // so a later failure still keeps it.
    m_profile.writeInt("SET", kReadSizeKey, static_cast<int>(*size));

    if (!TakeReadAddress(fields, kRsicvReadArrayPattern)) return false;

    ProgressRange(static_cast<int>(m_readSize / kBlock));
    if (!connectChip("read", false) || !checkChipId("read")) return false;
    for (uint32_t offset = 0; offset < m_readSize; offset += kBlock) {
        // Reads run in whole blocks while the buffer allows, so size 1500 with a 4096-byte buffer
        // reads two full blocks, 2048 bytes.
        const auto count = static_cast<uint32_t>(std::min<size_t>(kBlock, length - offset));
        if (!RsicvLink().ReadBlock(m_readStart + offset, buffer + offset, count))
            return FailStep(
                "read", ownText(IDS_RSICV_READ_FAILED_AT, m_language, {at(m_readStart + offset)}),
                m_readStart + offset);
        ProgressPos(static_cast<int>(offset / kBlock));
    }
    ProgressPos(static_cast<int>(m_readSize / kBlock));
    // The opened file stays in the title: what was read is shown beside it,
    // the project itself is unchanged.
    ShowMemory({buffer, length}, m_readSize, fields.dataWidthIndex, false, false);
    return true;
}

// Cancelling the dialog still logs the end of the test and returns true; only a failed connect
// after OK returns false.
bool CRsicvBurner::RunTest() {
    SettingsDialogs* dialogs = settingsDialogs();
    if (dialogs && dialogs->RunTest() == kDialogOk) {
        logStep("开始测试", "Start Test");
        if (!connectChip("test", false)) return false;
    }
    logStep("测试完成", "Test End");
    return true;
}

}  // namespace quenlor
