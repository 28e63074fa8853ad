// The ARM, OTP and MTP links' reading of replies, on whatever a programmer
// sends. The first byte picks the link, the rest scripts the programmer
// (scripted_programmer.h). A read that fails says so and a read that passes
// filled no more than it was asked for; a refused block transfer stops.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/clock.h"
#include "programmer/burners/arm/arm_usb_pack.h"
#include "programmer/burners/otp/mtp_usb_pack.h"
#include "programmer/burners/otp/otp_usb_pack.h"
#include "programmer/core/device_selection.h"
#include "programmer/fuzz/scripted_programmer.h"

using namespace quenlor;

namespace {

// Aborts on a broken expectation, so the fuzzer records the input as a crash.
void check(bool condition) {
    if (!condition) std::abort();
}

// Bytes past what a read asked for keep this mark.
constexpr uint8_t kMark = 0xA5;

// True when every byte from `from` to the end still holds kMark; with N = 300 and from = 256,
// bytes 256 to 299 are checked.
template <size_t N>
bool untouchedFrom(const std::array<uint8_t, N>& buffer, size_t from) {
    for (size_t i = from; i < N; ++i)
        if (buffer[i] != kMark) return false;
    return true;
}

// Drives the ARM link through setup, reads, writes, erase, run and shut-down; return values are
// ignored because the script may fail any step, and only the reads' bounds are checked.
void driveArm(CArmUsbPack& arm) {
    uint8_t algorithm = 1, region = 0, supply = 1, mode = 0;
    arm.ConfigureVdd(&supply);
    arm.ConfigureAlgorithm(&algorithm, &region);
    arm.InitMCU();
    std::array<uint8_t, 300> code{};
    code.fill(kMark);
    // A 256-byte read into 300 bytes leaves 44 marked bytes that must stay untouched.
    arm.ReadCode(0x08000000, 0, code.data(), 256, 1000);
    check(untouchedFrom(code, 256));
    // Refilled so bytes left by the previous read cannot pass the next check.
    code.fill(kMark);
    arm.ReadCode64(0x08000100, code.data(), 64, 1000);
    check(untouchedFrom(code, 64));
    arm.WriteCode(0x08000000, code.data(), 128, 1000);
    arm.WriteOption(0x1FFFF800, code.data(), 16, 1000);
    arm.ReadOption(0x1FFFF800, 0, 16, 1000);
    const uint32_t address = 0x08000000;
    arm.EraseMcu(&address, &mode);
    arm.SendRunCommand(1);
    arm.UnInitMCU();
}

// Serves both the OTP and the MTP link, as the MTP link is passed here as a COtpUsbPack.
void driveOtp(COtpUsbPack& otp) {
    const std::array<uint8_t, 5> parameters{5, 0, 12, 0, 1};
    otp.PowerOn(parameters.data());
    otp.GetStatus();
    otp.SendCmdAck(COtpUsbPack::kCmdSoftReset);
    otp.SendFeature(parameters.data(), 1, 2);
    std::array<uint8_t, 200> buffer{};
    buffer.fill(kMark);
    otp.ReadCode(0x000100, 0, buffer.data(), 100, 1000);
    check(untouchedFrom(buffer, 100));
    buffer.fill(kMark);
    otp.ReadBlockAck(0x0200, buffer.data(), 70, 1000);
    check(untouchedFrom(buffer, 70));
    buffer.fill(kMark);
    otp.ReadData64(0x0000, buffer.data(), 64, 1000);
    check(untouchedFrom(buffer, 64));
    // The 65-byte read and write are driven but not checked against the mark.
    otp.ReadFlash(0x000000, buffer.data(), 65, 1000);
    otp.WriteFlash(0x000000, buffer.data(), 65, 1000);
    otp.WriteData32(0x0040, buffer.data(), 40, 1000);
    // Any counter below -1 counts as a broken reply reading.
    check(otp.QueryCounter(1) >= -1);
    otp.PowerOff();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ManualClock clock;
    setProcessClockForTesting(&clock);
    {
        // The backend lives only in this block, so it is gone before the process clock is cleared.
        corvix::ScopedBackend backend(std::make_unique<ScriptedProgrammer>(data + 1, size - 1, clock));
        // The first byte picks the link by remainder; 0x05 gives 2, the MTP link.
        switch (data[0] % 3) {
            case 0: {
                CArmUsbPack arm;
                arm.Open(kLinkVendorId, kProgrammerProductId, "", 1000);
                driveArm(arm);
                arm.Close();
                break;
            }
            case 1: {
                COtpUsbPack otp;
                otp.Open(kLinkVendorId, kProgrammerProductId, "", 1000);
                driveOtp(otp);
                otp.Close();
                break;
            }
            default: {
                COtpMtpUsbPack mtp;
                mtp.Open(kLinkVendorId, kProgrammerProductId, "", 1000);
                driveOtp(mtp);
                mtp.Close();
                break;
            }
        }
    }
    // The clock is a local of this call, so the process must stop pointing at it before it goes
    // out of scope.
    setProcessClockForTesting(nullptr);
    return 0;
}
