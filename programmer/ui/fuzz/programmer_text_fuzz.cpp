// The programmer's small outside inputs on arbitrary bytes. The first byte
// picks the reader: the version page (a published version is never empty,
// never more characters than asked for and always text of the page), the chip
// catalogue Mcu.ini (every chip listed is found again in its family), the
// service key file and the device-file key (a key is taken only whole; a
// refusal says why).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/text_encoding.h"
#include "programmer/core/service_access_code.h"
#include "programmer/ui/chip_catalog.h"
#include "programmer/ui/version_check.h"
#include "standins/encryption/device_cipher.h"

using namespace quenlor;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

struct Setup {
    ScopedTempDir dir{"fuzz"};
};

void versionPage(std::string_view page, uint8_t choice) {
    const int length = 1 + choice % 16;
    const auto version = ExtractPublishedVersion(page, "VX-Programmer", length);
    if (!version) return;
    // Text of the page read as UTF-8, at most `length` characters of it.
    check(!version->empty() && isValidUtf8(*version));
    const auto characters = std::count_if(version->begin(), version->end(),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    check(characters <= length);
    check(decodeAs(page, TextEncoding::Utf8).find(*version) != std::string::npos);
    check(DecideVersionOutcome(*version, version) == VersionOutcome::Same);
}

void catalogue(const std::string& path) {
    CChipCatalog catalog;
    LoadChipCatalog(path, catalog);
    for (const ChipFamily& family : catalog.Families())
        for (const std::string& chip : catalog.ListChips(family.code))
            check(catalog.FindType(chip) != kNoChipFamily);
}

void serviceKey(const std::string& path) {
    service_code::KeyProblem problem = service_code::KeyProblem::None;
    const auto key = service_code::LoadKey(path, &problem);
    check(key.has_value() == (problem == service_code::KeyProblem::None));
}

void deviceKey(const std::string& path, std::string_view text) {
    std::string error;
    const auto key = encryption::loadKeyFile(path, &error);
    check(key.has_value() || !error.empty());
    check(key.has_value() == encryption::parseKeyText(text).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string path = joinPath(setup.dir.path(), "input");
    switch (choice % 4) {
        case 0: versionPage(input, choice >> 2); return 0;
        case 1: check(writeFileAtomically(path, input)); catalogue(path); return 0;
        case 2: check(writeFileAtomically(path, input)); serviceKey(path); return 0;
        default: check(writeFileAtomically(path, input)); deviceKey(path, input); return 0;
    }
}
