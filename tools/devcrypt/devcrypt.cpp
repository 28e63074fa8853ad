// devcrypt: seals a plain device file into the enciphered form the programs
// read, or opens one again for editing.
//
//   devcrypt encipher [--key FILE] PLAIN SEALED
//   devcrypt decipher [--key FILE] SEALED PLAIN
//
// Without --key the device key setting is used ($QUENLOR_DEVICE_KEY_FILE, else
// DEV.key beside this program).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "standins/encryption/device_cipher.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: devcrypt encipher|decipher [--key FILE] INPUT OUTPUT\n"
                 "  encipher  seal a plain device file\n"
                 "  decipher  open a sealed device file\n");
    return 2;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "devcrypt: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quenlor;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string command = args[0];
    if (command != "encipher" && command != "decipher") return usage();
    std::string keyPath = encryption::deviceKeyPath();
    std::vector<std::string> files;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--key") {
            if (++i == args.size()) return usage();
            keyPath = args[i];
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) return usage();

    std::string error;
    const auto key = encryption::loadKeyFile(keyPath, &error);
    if (!key) return fail(error);
    const auto input = readFile(files[0], &error);
    if (!input) return fail(error);
    const auto output = command == "encipher" ? encryption::encipher(*input, *key, &error)
                                              : encryption::decipher(*input, *key, &error);
    if (!output) return fail(files[0] + ": " + error);
    if (!writeFileAtomically(files[1], *output, &error)) return fail(error);
    return 0;
}
