// libTamsel.so as the IDE links it: what its dynamic symbol table offers, and
// the simulated emulator reached through the exports once a program hands
// the library its transports.
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emulink/tamsel.h"
#include "platform/file_io.h"
#include "platform/simulation.h"
#include "platform/testing/scoped_env.h"
#include "sim/emulator/testing/scoped_simulated_emulator.h"

namespace quenlor::emulink {
namespace {

// Names that are not in the Itanium mangled form, such as the flat `_Open`-style exports, make
// `__cxa_demangle` fail, and such names come back unchanged. The buffer it allocates is released
// with `std::free` by the `unique_ptr`.
std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// The symbols a 64-bit ELF object defines in its dynamic symbol table,
// demangled; nullopt when the file is not such an object.
std::optional<std::set<std::string>> definedDynamicSymbols(const std::string& path) {
    const std::optional<std::string> file = readFile(path);
    // A file too short to hold an ELF header is rejected before any field is read.
    if (!file || file->size() < sizeof(Elf64_Ehdr)) return std::nullopt;
    const char* base = file->data();
    Elf64_Ehdr header;
    std::memcpy(&header, base, sizeof header);
    // Only 64-bit ELF objects are accepted, and only when their section header entries have the
    // `Elf64_Shdr` size and the whole header table lies inside the file.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr) > file->size())
        return std::nullopt;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    // Headers and symbols are copied out with `memcpy`, so reads never depend on how the file's
    // buffer happens to be aligned.
    std::memcpy(sections.data(), base + header.e_shoff, header.e_shnum * sizeof(Elf64_Shdr));
    std::set<std::string> names;
    for (const Elf64_Shdr& s : sections) {
        // `sh_link` of a dynamic symbol table indexes its string table, and an index past the
        // section list skips that table.
        if (s.sh_type != SHT_DYNSYM || s.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strings = sections[s.sh_link];
        // A symbol or string table running past the end of the file rejects the whole file rather
        // than yielding a partial set.
        if (s.sh_offset + s.sh_size > file->size() || strings.sh_offset + strings.sh_size > file->size())
            return std::nullopt;
        // Only whole entries are read, so a trailing fragment shorter than `Elf64_Sym` is ignored.
        for (size_t at = 0; at + sizeof(Elf64_Sym) <= s.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, base + s.sh_offset + at, sizeof symbol);
            // Undefined entries are imports, not definitions, so they are skipped. The leading
            // null symbol, with name 0 and `SHN_UNDEF`, falls out here too, as does any name
            // offset outside the string table.
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0 || symbol.st_name >= strings.sh_size) continue;
            const int binding = ELF64_ST_BIND(symbol.st_info);
            // Local symbols are not visible to a linking program, so only global, weak and
            // GNU-unique bindings count.
            if (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) continue;
            names.insert(demangled(base + strings.sh_offset + symbol.st_name));
        }
    }
    return names;
}

// The flat functions of tamsel.h.
const std::vector<std::string> kFlatExports = {
    "_SetUsb", "_Open", "_Close", "_SetIcePort", "_SetPassword", "_setMTPFlag", "_setSETICEVERFlag",
    "_IceMessageBox", "_Hand", "_WriteWaitAck", "_Read", "_Write", "_ICE_Open", "_ICE_Close",
    "_SetIceMessageBoxHook", "_ICE_CountUsbEmulators", "_GetICEStatus", "_ICE_GetStatus", "_ICE_GetVersion",
    "_ICE_MemoryWrite", "_ICE_WriteRam", "_ICE_MemoryRead", "_ICE_EEPROMWrite", "_ICE_EEPROMRead", "_ICE_OTPWrite",
    "_ICE_OTPRead", "_ICE_Run", "_ICE_Halt", "_ICE_StepInto", "_ICE_Reset", "_ICE_SetBreakpoint",
    "_ICE_ClearBreakpoint", "_ICE_SetVer", "_ICE_SetVer_MTP", "_ICE_VppOff", "_ICE_SetMcuPower", "_ICE_PowerDown",
    "_ICE_SendCif", "_ICE_OTPPowerOn", "_ICE_OTPPowerOff", "_ICE_OTPPowerOnC65V", "_ICE_OTPPowerOnC125V",
    "_ICE_OTPPowerOffC65V", "_ICE_OTPPowerOffC125V", "_SendOp", "_bOpenDriver", "_intel_in"};

TEST(TamselLibrary, ExportsTheFlatFunctionsTheLinkObjectAndTheTransportSeamOnly) {
    const auto defined = definedDynamicSymbols(TAMSEL_LIBRARY_PATH);
    ASSERT_TRUE(defined.has_value()) << TAMSEL_LIBRARY_PATH;
    std::set<std::string> expected(kFlatExports.begin(), kFlatExports.end());
    expected.insert("quenlor::emulink::theUsbApp");
    expected.insert("quenlor::emulink::setSimulatedTransportsMaker(std::function<quenlor::emulink::IceTransports ()>)");
    // Set equality pins the table both ways: any extra export or any missing one fails. The
    // demangled seam also fixes its parameter type.
    EXPECT_EQ(*defined, expected);
}

TEST(TamselLibrary, ReachesTheHidFunctionsThroughItsDependency) {
    // `RTLD_NOW` binds every symbol at load, so an unresolvable dependency fails here. `dlsym` on
    // the handle also searches the library's load-time dependencies, which is how these `hid_`
    // names resolve even though the previous test admits none of them as definitions.
    void* handle = ::dlopen(TAMSEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    for (const char* name :
         {"hid_init", "hid_exit", "hid_enumerate", "hid_free_enumeration", "hid_open", "hid_open_path", "hid_write",
          "hid_read", "hid_read_timeout", "hid_set_nonblocking", "hid_send_feature_report", "hid_get_feature_report",
          "hid_close", "hid_get_manufacturer_string", "hid_get_product_string", "hid_get_serial_number_string",
          "hid_get_indexed_string", "hid_error"})
        EXPECT_NE(::dlsym(handle, name), nullptr) << name;
    ::dlclose(handle);
}

TEST(TamselLibrary, SimulationFindsOnlyTheEmulatorTheProgramHandsIt) {
    {
        // Nothing composed: no emulator, and no call crashes.
        ScopedEnv simulate{kSimulateVariable, "1"};
        // With simulation on but no emulator handed over, counting finds nothing, `_SetUsb` still
        // yields an object, and `_Open` reports failure with 0.
        EXPECT_EQ(_ICE_CountUsbEmulators(), 0);
        ASSERT_NE(_SetUsb(ICE_PORT_USB), nullptr);
        EXPECT_EQ(_Open(ICE_PORT_USB), 0);
    }
    auto emulator = std::make_shared<sim::EmulatorSim>();
    ScopedSimulatedEmulator scope(emulator);
    // The link over the transports it replaced went with them.
    EXPECT_EQ(_ICE_MemoryWrite(nullptr, 0, 0, 0), ICE_PORT_NOT_OPENED);
    EXPECT_EQ(_ICE_CountUsbEmulators(), 1);
    ASSERT_NE(_SetUsb(ICE_PORT_USB), nullptr);
    // `_Open` returns 1 once the handed emulator is found.
    ASSERT_EQ(_Open(ICE_PORT_USB), 1);
    EXPECT_EQ(_Hand(1), 1);
    const unsigned char code[4] = {1, 2, 3, 4};
    EXPECT_EQ(_ICE_MemoryWrite(code, 0x10, 4, 0), ICE_OK);
    // The write is checked in the emulator's own memory and then read back through the library,
    // covering both directions.
    EXPECT_EQ(emulator->memory(0x10, 4), std::vector<uint8_t>(code, code + 4));
    unsigned char back[4] = {0};
    EXPECT_EQ(_ICE_MemoryRead(back, 0x10, 4, 0), ICE_OK);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 4), std::vector<unsigned char>(code, code + 4));
    // `_Close` reports success with 1.
    EXPECT_EQ(_Close(), 1);
}

}  // namespace
}  // namespace quenlor::emulink
