// Device files on arbitrary bytes, through the programmer's own reader: a
// sealed ".dll" beside a ".dev" name (either the input itself, or the input
// sealed with this run's key, so the text behind a good seal is fuzzed too)
// and a plain ".ini" device file.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/temp_files.h"
#include "programmer/core/ini_file.h"
#include "standins/encryption/device_cipher.h"

using namespace quenlor;

namespace {

// The input as a file; no flush to disk, which would slow the fuzzer down.
void putFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

struct Setup {
    ScopedTempDir dir{"fuzz"};
    encryption::CipherKey key{};
    Setup() {
        for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 11 + 5);
        std::string text;
        for (const uint8_t b : key) text += "0123456789abcdef"[b >> 4], text += "0123456789abcdef"[b & 15];
        const std::string keyFile = dir.path() + "/DEV.key";
        if (!writeFileAtomically(keyFile, text)) std::abort();
        ::setenv(encryption::kKeyFileVariable, keyFile.c_str(), 1);
        ::setenv("TMP", dir.path().c_str(), 1);
    }
};

void readAll(const CIniFile& ini) {
    for (const auto& section : ini.ReadSectionNameList())
        for (const auto& key : ini.ReadKeyNameList(section)) {
            (void)ini.GetString(section, key, "");
            (void)ini.GetInt(section, key, 0);
            (void)ini.GetDouble(section, key, 0);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string base = setup.dir.path() + "/CHIP";
    std::string sealed(input);
    if (data[0] & 1) {
        auto s = encryption::encipher(input, setup.key);
        if (!s) std::abort();
        sealed = std::move(*s);
    }
    putFile(base + ".dll", sealed);
    putFile(base + ".ini", input);

    CIniFile enciphered;
    const bool opened = enciphered.OpenFile(base + ".dev");
    if ((data[0] & 1) && !opened) std::abort();  // a good seal always opens
    if (!opened && enciphered.GetLastError().empty()) std::abort();
    readAll(enciphered);
    enciphered.DeleteTempFile();

    CIniFile plain;
    if (!plain.OpenFile(base + ".ini")) std::abort();
    readAll(plain);
    return 0;
}
