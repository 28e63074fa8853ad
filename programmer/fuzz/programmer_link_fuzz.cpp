// The programmer link's reading of replies, on whatever a programmer sends:
// the command words and their texts, the boot loader's replies, the Flash
// command set, the RISC-V loader's replies over the bridge, the programmer's
// U_ID and the download-limit area. The input scripts the programmer
// (scripted_programmer.h).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/text_encoding.h"
#include "programmer/burners/arm/rsicv_usb_pack.h"
#include "programmer/burners/flash/flash_block_memory.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/burners/flash/flash_usb_pack.h"
#include "programmer/burners/limits/programmer_limit_area.h"
#include "programmer/burners/flash/flash_commands.h"
#include "programmer/core/port.h"
#include "programmer/fuzz/scripted_programmer.h"

using namespace quenlor;

namespace {

// Aborts on a broken property so the fuzzer records the input.
void check(bool condition) {
    if (!condition) std::abort();
}

// A text decoded from replies may be at most four times kReplySize bytes and must be valid UTF-8.
void checkText(const std::string& text) { check(text.size() <= 4 * kReplySize && isValidUtf8(text)); }

}  // namespace

// Every call below reads from one scripted programmer in a fixed order, so one input covers each
// reply parser in turn.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ManualClock clock;
    setProcessClockForTesting(&clock);
    // A reference is kept before ownership moves to the scoped backend, for the exhausted() check
    // further down.
    auto scripted = std::make_unique<ScriptedProgrammer>(data, size, clock);
    ScriptedProgrammer& programmer = *scripted;
    corvix::ScopedBackend backend(std::move(scripted));

    CFlashUsbPack link;
    link.Open(kTqVendorId, kProgrammerProductId, "", 1000);
    checkText(link.GetVersion());
    checkText(link.GetIapVersion());
    checkText(link.IapGetVersion());
    std::string uid;
    // A uid read is "U_ID:" plus 36 more characters, 41 in all; a failed read must leave uid
    // empty.
    if (link.GetUid(uid)) check(uid.size() == 5 + 12 * 3 && uid.starts_with("U_ID:"));
    else check(uid.empty());
    link.Choice(0);
    link.OnLine();
    std::array<uint8_t, kReplySize> reply{};
    link.IapRead(0x08005000, reply.data(), 32, 1000);
    link.ReadData64(0x1234, reply.data(), 64, 1000);
    bool disagreed = false;
    const auto id = readProgrammerUid(link, &disagreed);
    // When the reads disagree, no id may come back.
    check(!(id && disagreed));

    FlashCommands commands(link.Session());
    std::array<uint8_t, kFlashMemReadMax> memory{};
    commands.FlashCmdMemRead(memory.data(), 0, 0, 0xFFF0, kFlashMemReadMax);
    std::array<uint8_t, 32> record{};
    uint8_t byte = 0, status = 0;
    commands.FlashCmdReadChannel(record, 0x04, byte);
    std::array<uint8_t, 3> connect{};
    const std::array<uint8_t, 12> chipId{};
    // A refused connection never passes on an acknowledge.
    if (!commands.FlashCmdTqConnect(chipId.data(), 0, 0, connect))
        check(connect[0] != 3);
    commands.FlashCmdTqVerify({}, 1, status);

    if (!programmer.exhausted()) {
        FlashBlockMemory blocks(commands);
        ProgrammerLimitArea area(kFlashLimitRules, 1033);
        // The limit area is only exercised while replies remain.
        if (area.CheckDownloadLimit(blocks, {3, 0x65000000})) {
            const uint32_t next = area.image().nextEntryOffset();
            // The next entry offset stays 4-aligned and leaves room for one 4-byte entry inside
            // the stamp area.
            check(next % 4 == 0 && next <= kLimitStampAreaSize - 4);
            area.WriteLimitChanges(blocks);
        } else {
            // A refused download must carry a message.
            check(!area.message().empty());
        }
    }

    CRsicvUsbPack rsicv;
    g_bSerialLink = false;
    rsicv.SetSerialTimings({});
    std::array<uint8_t, 256> block{};
    rsicv.ReadId();
    rsicv.ReadBlock(0, block.data(), static_cast<uint32_t>(block.size()));

    // Closes the link before the clock is uninstalled, so the close still runs on the manual
    // clock.
    link.Close();
    setProcessClockForTesting(nullptr);
    return 0;
}
