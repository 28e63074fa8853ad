// OTP and MTP burn files on arbitrary bytes. The first byte chooses the
// family and what the chip adds (word width, signature), the rest is the
// file. A file that reads must write back, and what is written must read
// back to the same file: reading the program's own save is a fixed point.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "programmer/burnfiles/mtp_burn_file.h"
#include "programmer/burnfiles/otp_burn_file.h"

using namespace quenlor;

namespace {

std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void requireReason(const OtpBurnFileRead& read) {
    if (!read.ok && read.error.empty()) std::abort();  // a refusal always says why
}

void otpRoundTrip(std::span<const uint8_t> file) {
    OtpBurnFileImage image;
    const OtpBurnFileRead read = ParseOtpBurnFile(file, 1033, image);
    requireReason(read);
    if (!read.ok) return;
    const std::optional<std::string> saved = BuildOtpBurnFile(image, image.HasLimits());
    if (!saved) std::abort();
    OtpBurnFileImage again;
    if (!ParseOtpBurnFile(bytesOf(*saved), 2052, again).ok) std::abort();
    const std::optional<std::string> resaved = BuildOtpBurnFile(again, again.HasLimits());
    if (!resaved || *resaved != *saved) std::abort();
}

MtpBurnFileImage mtpChip(uint8_t choice) {
    MtpBurnFileImage image;
    image.bitWidth = (choice & 2) ? 16 : 14;
    image.signature = (choice & 4) != 0;
    return image;
}

void mtpRoundTrip(std::span<const uint8_t> file, uint8_t choice) {
    MtpBurnFileImage image = mtpChip(choice);
    const OtpBurnFileRead read = ParseMtpBurnFile(file, 1033, image);
    requireReason(read);
    if (!read.ok) return;
    const std::optional<std::string> saved = BuildMtpBurnFile(image, image.otp.HasLimits());
    if (!saved) return;  // an EEPROM block larger than the chip's image is refused on save
    MtpBurnFileImage again = mtpChip(choice);
    if (!ParseMtpBurnFile(bytesOf(*saved), 2052, again).ok) std::abort();
    const std::optional<std::string> resaved = BuildMtpBurnFile(again, again.otp.HasLimits());
    if (!resaved || *resaved != *saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> file(data + 1, size - 1);
    if (data[0] & 1)
        mtpRoundTrip(file, data[0]);
    else
        otpRoundTrip(file);
    return 0;
}
