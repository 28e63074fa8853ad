/*
 * Provides the four command handlers a simulated programmer starts with. Each handler inspects one
 * request message and either claims it, by appending reply reports to `out` and returning true, or
 * returns false so that another handler can try. The ASCII handler matches zero-padded command
 * words. The information handler decodes 0xF2 byte commands onto the information memory. The
 * service handler decodes the library's little-endian request layout into operations on the chip
 * model and the project memory. The boot loader handler reports the BootLoader mode and treats the
 * firmware memory like flash, with page erase and writes that only clear bits.
 */
#include "sim/programmer/standard_handlers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "protocol/corvix_protocol.h"

namespace quenlor::sim {

namespace proto = corvix::protocol;

namespace {

using Replies = std::vector<std::vector<uint8_t>>;

// The message holds exactly `word` from byte 0, then `extra` free bytes, then zeros.
bool isWord(const Message& m, std::string_view word, size_t extra = 0) {
    // Only word.size() bytes are compared; the tail must then be all zero. So "GetVersion" does
    // not match a message carrying "GetVersionX", and for "Choice" with extra=1, bytes 0-5 are
    // compared, byte 6 may hold anything and bytes 7 onward must be zero.
    if (std::memcmp(m.data(), word.data(), word.size()) != 0) return false;
    return std::all_of(m.begin() + static_cast<std::ptrdiff_t>(word.size() + extra), m.end(),
                       [](uint8_t b) { return b == 0; });
}

class AsciiWordHandler final : public CommandHandler {
public:
    bool handle(SimulatedProgrammer& p, const Message& m, Replies& out) override {
        if (isWord(m, "OnLine")) {
            p.setOnline(true);
            out.push_back(replyByte(proto::kAck));
        } else if (isWord(m, "OffLine")) {
            p.setOnline(false);
            out.push_back(replyByte(proto::kAck));
        } else if (isWord(m, "Choice", 1)) {
            // Byte 6 is the one free byte that extra=1 allows after the six letters of "Choice".
            p.setFamily(m[6]);
            out.push_back(replyByte(proto::kAck));
        } else if (isWord(m, "GetVersion")) {
            out.push_back(replyText(p.firmwareVersion));
        } else if (isWord(m, "GetIapVersion")) {
            out.push_back(replyText(p.iapVersion));
        } else if (isWord(m, "GetUid")) {
            // The reply is a full input report; the uid bytes go at its start and the rest stays
            // zero.
            std::vector<uint8_t> r(proto::kInputReportSize, 0);
            std::copy(p.uid.begin(), p.uid.end(), r.begin());
            out.push_back(std::move(r));
        } else if (isWord(m, "Update")) {
            // The acknowledgement is queued first, and only then is the switch to the boot loader
            // requested through restartAfterReply.
            out.push_back(replyByte(proto::kAck));
            p.restartAfterReply(FirmwareMode::BootLoader);
        } else {
            return false;
        }
        return true;
    }
};

// 0xF2 0xE3 / 0xE4 / 0xE7: the information memory and the run flag.
class InformationHandler final : public CommandHandler {
public:
    bool handle(SimulatedProgrammer& p, const Message& m, Replies& out) override {
        // Byte 2 must be 0xFF. The address is big-endian in bytes 3-4, so 0x12 0x34 gives 0x1234.
        if (m[0] != 0xF2 || m[2] != 0xFF) return false;
        const uint32_t address = (uint32_t{m[3]} << 8) | m[4];
        switch (m[1]) {
        case 0xE3: {
            // The report starts as all 0xFF before the information memory is read into it.
            std::vector<uint8_t> r(proto::kInputReportSize, 0xFF);
            p.informationMemory().read(address, r);
            out.push_back(std::move(r));
            return true;
        }
        case 0xE4:
            // The 32 data bytes start at byte 5. This command is answered with '$' rather than the
            // protocol's ack.
            p.informationMemory().write(address, std::span(m).subspan(5, 32));
            out.push_back(replyByte('$'));
            return true;
        case 0xE7:
            // Here byte 3 carries the run flag rather than part of an address.
            p.setRunFlag(m[3]);
            out.push_back(replyByte(proto::kAck));
            return true;
        default:
            return false;
        }
    }
};

// The library's own commands (prefix 0xC5) over the default chip model and the
// programmer's project memory.
class ServiceHandler final : public CommandHandler {
public:
    bool handle(SimulatedProgrammer& p, const Message& m, Replies& out) override {
        if (m[0] != proto::kServicePrefix) return false;
        const auto service = static_cast<proto::Service>(m[proto::kReqService]);
        const size_t count = m[proto::kReqCount];
        const uint64_t address = proto::getLe64(&m[proto::kReqAddress]);
        const uint32_t argument = proto::getLe32(&m[proto::kReqArgument]);
        // The span is clamped to kPieceSize, so an oversized count never sizes it past one piece;
        // such a request is refused below anyway.
        std::span<const uint8_t> data(&m[proto::kReqData], std::min(count, proto::kPieceSize));

        // Every answered request gets this reply: the ack, the echoed service byte, and a result
        // that stays 1 (success) unless a case clears it, with value and count 0 by default.
        std::vector<uint8_t> r(proto::kInputReportSize, 0);
        r[proto::kRepAck] = proto::kAck;
        r[proto::kRepService] = m[proto::kReqService];
        uint8_t result = 1;
        uint32_t value = 0;
        size_t replyCount = 0;
        VirtualChip& chip = p.chip();
        // An oversized count gets result 0 before the service is even looked at, so even an
        // unknown service is answered here rather than passed on.
        if (count > proto::kPieceSize) {
            result = 0;
        } else {
            switch (service) {
            case proto::Service::ConfigureVdd:
                chip.supply = static_cast<uint8_t>(argument);
                break;
            case proto::Service::ConfigureAlgorithm:
                chip.algorithm = static_cast<uint8_t>(argument);
                // The argument packs two bytes: 0x0203 gives algorithm 3 and region 2, and the
                // region is echoed back in the value field.
                chip.region = static_cast<uint8_t>(argument >> 8);
                value = chip.region;
                break;
            case proto::Service::InitMcu:
                // Initialisation succeeds only with a chip in the socket. An absent chip leaves
                // initialised false, so the erase, write and read cases below then return result
                // 0.
                chip.initialised = chip.present;
                result = chip.present ? 1 : 0;
                break;
            case proto::Service::UnInitMcu:
                chip.initialised = false;
                break;
            case proto::Service::EraseMcu:
                if (!chip.initialised) {
                    result = 0;
                } else if ((argument & 0xFF) == 0) {
                    chip.memory.erase(address, chip.sectorSize);
                } else {
                    chip.memory.erase(address, UINT64_MAX - address);
                }
                break;
            case proto::Service::WriteCode:
            case proto::Service::WriteOption:
                if (chip.initialised) chip.memory.write(address, data);
                result = chip.initialised ? 1 : 0;
                break;
            case proto::Service::ReadCode:
                if (chip.initialised) {
                    chip.memory.read(address, std::span(r).subspan(proto::kRepData, count));
                    replyCount = count;
                }
                result = chip.initialised ? 1 : 0;
                break;
            case proto::Service::EraseFlash:
                p.projectMemory().erase();
                break;
            case proto::Service::WriteFlash:
                result = p.projectMemory().write(address, data) ? 1 : 0;
                break;
            case proto::Service::ReadFlash:
                result = p.projectMemory().read(address, std::span(r).subspan(proto::kRepData, count)) ? 1 : 0;
                // A failed project-memory read reports a count of 0 even though the data area may
                // have been touched.
                replyCount = result ? count : 0;
                // If the configured address lies within the bytes returned, bit 0 of that byte is
                // flipped. For example, address 0x1000, count 32 and corruptReadAt 0x1005 give
                // r[kRepData + 5] ^= 1. The >= test runs first, so the subtraction cannot wrap.
                if (p.corruptReadAt && *p.corruptReadAt >= address && *p.corruptReadAt - address < replyCount)
                    r[proto::kRepData + (*p.corruptReadAt - address)] ^= 0x01;
                break;
            case proto::Service::OtherCmd:
                chip.lastOtherCommand = argument;
                break;
            case proto::Service::CheckVersion:
            case proto::Service::ReadOption:
                break;
            default:
                // An unknown service leaves `out` untouched and returns false, so a later handler
                // may claim the same message.
                return false;
            }
        }
        r[proto::kRepResult] = result;
        // replyCount never exceeds kPieceSize here, which keeps the narrowing to one byte exact.
        r[proto::kRepCount] = static_cast<uint8_t>(replyCount);
        proto::putLe32(&r[proto::kRepValue], value);
        out.push_back(std::move(r));
        return true;
    }
};

// The resident boot loader: byte 0 the command, bytes 1-4 a big-endian address.
// The application area behaves like flash: a write only clears bits, so a
// piece written over unerased bytes reads back wrong; the loader starts the
// application only when its first page holds something.
class BootLoaderHandler final : public CommandHandler {
public:
    FirmwareMode mode() const override { return FirmwareMode::BootLoader; }
    bool handle(SimulatedProgrammer& p, const Message& m, Replies& out) override {
        // The address is big-endian over bytes 1-4.
        const uint32_t address =
            (uint32_t{m[1]} << 24) | (uint32_t{m[2]} << 16) | (uint32_t{m[3]} << 8) | m[4];
        // Below kApplicationBase this subtraction wraps to a huge value, which is why `inside`
        // checks the address itself before the offset.
        const uint64_t offset = uint64_t{address} - SimulatedProgrammer::kApplicationBase;
        ByteMemory& firmware = p.firmwareMemory();
        const bool inside = address >= SimulatedProgrammer::kApplicationBase && offset < firmware.size();
        switch (m[0]) {
        case 0x00:  // start
        case 0x01:  // finish
            out.push_back(replyByte(0));
            return true;
        case 0x02:  // erase one 1 KB page
            // The offset is rounded down to its 1 KB page: offset 0x0A30 erases 1024 bytes from
            // 0x0800.
            if (inside) firmware.erase(offset - offset % kPage, kPage);
            out.push_back(replyByte(inside ? 0 : 1));
            return true;
        case 0x03: {  // write one 32-byte piece
            std::array<uint8_t, 32> piece{};
            // The existing bytes are ANDed with the new ones from byte 5 and written back, so 0xF0
            // written over 0x0F yields 0x00. The reply is 1 if the address is outside or the read
            // or write fails.
            bool ok = inside && firmware.read(offset, piece);
            for (size_t i = 0; i < piece.size(); ++i) piece[i] &= m[5 + i];
            ok = ok && firmware.write(offset, piece);
            out.push_back(replyByte(ok ? 0 : 1));
            return true;
        }
        case 0x04: {  // read 64 bytes
            // Outside the application area the reply stays all 0xFF; inside, the firmware bytes
            // are read over it.
            std::vector<uint8_t> r(proto::kInputReportSize, 0xFF);
            if (inside) firmware.read(offset, r);
            out.push_back(std::move(r));
            return true;
        }
        case 0x05:
            out.push_back(replyText(p.iapVersion));
            return true;
        case 0x06: {  // run the application: no answer, the device restarts
            bool present = false;
            // Any byte other than 0xFF in the first page counts as an application; a page of only
            // 0xFF keeps the loader running. No reply is queued for this command.
            for (uint64_t a = 0; a < kPage && !present; ++a) present = firmware.at(a) != 0xFF;
            p.restartAfterReply(present ? FirmwareMode::Application : FirmwareMode::BootLoader);
            return true;
        }
        default:
            return false;
        }
    }

private:
    static constexpr uint64_t kPage = 1024;
};

}  // namespace

std::vector<std::shared_ptr<CommandHandler>> standardHandlers() {
    // A fresh set of handlers is made on each call, in this order: boot loader, service,
    // information, ASCII words.
    return {std::make_shared<BootLoaderHandler>(), std::make_shared<ServiceHandler>(),
            std::make_shared<InformationHandler>(), std::make_shared<AsciiWordHandler>()};
}

}  // namespace quenlor::sim
