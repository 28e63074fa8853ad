// The library container reader on arbitrary containers. The first byte picks
// the container's name (library or listing) and whether the rest is taken as
// it stands or enciphered first with the test key, so that the header checks
// see chosen plain text as well as noise.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ide/toolchain/aes_cipher.h"
#include "ide/toolchain/library_container.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

using namespace quenlor;
using namespace quenlor::ide;

namespace {

const char* kTestKey = "2b7e151628aed2a6abf7158809cf4f3c";

struct Setup {
    ScopedTempDir dir;
    std::string keyPath = joinPath(dir.path(), "test.key");
    bool written = writeFileAtomically(keyPath, kTestKey);
    LibraryKeyService keys{keyPath};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (!setup.keys.ok() || size == 0) return 0;
    const bool listing = data[0] & 1;
    const bool encipher = data[0] & 2;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (encipher) {
        CAesCipher cipher;
        setup.keys.KeyCipher(cipher);
        std::string sealed((bytes.size() + 15) / 16 * 16, '\0');
        if (!cipher.EncryptCbc(reinterpret_cast<const uint8_t*>(bytes.data()),
                               reinterpret_cast<uint8_t*>(sealed.data()), bytes.size()))
            std::abort();
        bytes = sealed;
    }
    const std::string container = joinPath(setup.dir.path(), listing ? "x.aslib" : "x.vxlib");
    if (!writeFileAtomically(container, bytes)) std::abort();
    std::string path = container;
    const std::optional<std::string> extension = DecipherLibrary(path, nullptr, setup.keys);
    if (extension) {
        // What was written fits in the container, beside it, under an allowed extension.
        const std::optional<std::string> plain = readFile(path);
        if (!plain || plain->size() + 17 > bytes.size() || parentPath(path) != setup.dir.path()) std::abort();
        if (listing ? *extension != "lst" : (*extension != "c" && *extension != "asm")) std::abort();
        ::unlink(path.c_str());
    } else if (path != container) {
        std::abort();
    }
    ::unlink(container.c_str());
    return 0;
}
