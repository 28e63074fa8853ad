// The DEV tree the build installs beside the programs is whole: every
// catalogue chip has its device file, Flash device files decipher with the
// shipped key, and the settings name a catalogue chip.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "programmer/core/ini_file.h"
#include "programmer/ui/chip_catalog.h"
#include "programmer/ui/settings_record.h"
#include "standins/encryption/device_cipher.h"

using namespace quenlor;

namespace {

// Every path these tests check is joined onto this directory, so they look at the installed tree
// and not at the source tree.
const std::string kBin = QUENLOR_BIN_DIR;

class InstalledTree : public ::testing::Test {
protected:
    // Clearing the key-file variable keeps any key named in the environment out of the run, so the
    // Flash test deciphers with what the tree itself ships.
    void SetUp() override {
        ::unsetenv(encryption::kKeyFileVariable);
        setExecutableDirForTesting(kBin);
        LoadChipCatalog(joinPath(kBin, "DEV/Mcu.ini"), catalog_);
    }
    // The executable directory goes back to empty so no later test runs against the installed
    // tree.
    void TearDown() override { setExecutableDirForTesting(""); }

    CChipCatalog catalog_;
};

}  // namespace

TEST_F(InstalledTree, EveryFamilyHasChipsWithDeviceFiles) {
    // Family codes 0-4 index both expectedNames and pattern below, so the catalogue must list
    // exactly these five, in this order.
    ASSERT_EQ(catalog_.Families().size(), 5u);
    const char* expectedNames[] = {"FLASH", "OTP", "ARM", "MTP", "RISC-V"};
    for (uint8_t family = 0; family < 5; ++family) {
        EXPECT_EQ(catalog_.Families()[family].name, expectedNames[family]);
        const auto chips = catalog_.ListChips(family);
        ASSERT_FALSE(chips.empty()) << int(family);
        for (const auto& chip : chips) {
            const char* pattern[] = {"DEV/FLASH/%s.dll", "DEV/OTP/CH_DEV/%s.dev", "DEV/ARM/%s.ini",
                                     "DEV/MTP/CH_DEV/%s.dev", "DEV/RSICV/%s.ini"};
            std::string rel = pattern[family];
            // The chip name replaces "%s": chip "X" in family 2 gives "DEV/ARM/X.ini".
            rel.replace(rel.find("%s"), 2, chip);
            EXPECT_TRUE(fileExists(joinPath(kBin, rel))) << rel;
            // OTP (1) and MTP (3) chips also need a .cif file of exactly 2048 bytes; a missing
            // file reads as empty and fails with size 0.
            if (family == 1 || family == 3) {
                const std::string cif = std::string(family == 1 ? "DEV/OTP/CIF/" : "DEV/MTP/CIF/") + chip + ".cif";
                EXPECT_EQ(readFile(joinPath(kBin, cif)).value_or("").size(), 2048u) << cif;
            }
        }
    }
}

// The RISC-V burn images are our stand-ins: header "QRVB", their kind, a version.
TEST_F(InstalledTree, RiscvBurnImagesCarryTheirHeader) {
    const struct {
        const char* file;
        char kind;
    } images[] = {{"Checksum_0x20000000.bin", 1}, {"flash/Flash_bootloader.bin", 2}, {"otp/Otp_bootloader.bin", 3}};
    for (const auto& image : images) {
        const std::string path = joinPath(kBin, std::string("DEV/RSICV/Burnfiles/") + image.file);
        const std::string bytes = readFile(path).value_or("");
        // Eight bytes at least, so the header and kind checks at offsets 0-4 have bytes to read; a
        // shorter image ends the test here.
        ASSERT_GE(bytes.size(), 8u) << image.file;
        EXPECT_EQ(bytes.substr(0, 4), "QRVB") << image.file;
        EXPECT_EQ(bytes[4], image.kind) << image.file;
        // The checksum image (kind 1) may run to 16384 bytes, the two bootloaders to 512.
        EXPECT_LE(bytes.size(), image.kind == 1 ? 16384u : 512u) << image.file;
    }
}

TEST_F(InstalledTree, FlashDeviceFilesDecipherWithTheShippedKey) {
    for (const auto& chip : catalog_.ListChips(0)) {
        CIniFile ini;
        // The file is opened by its .dev name with backslashes; a ROM size above 0 and an MCU_ID
        // equal to the chip show it was found and deciphered.
        ASSERT_TRUE(ini.OpenFile("DEV\\FLASH\\" + chip + ".dev")) << ini.GetLastError();
        EXPECT_GT(ini.GetInt("ROM", "SIZE", 0), 0) << chip;
        EXPECT_EQ(ini.GetString("ISP", "MCU_ID", ""), chip);
        const std::string sealed = readFile(joinPath(kBin, "DEV/FLASH/" + chip + ".dll")).value();
        // The .dll on disk must hold no readable "[ROM]", so the plain text exists only after
        // deciphering.
        EXPECT_EQ(sealed.find("[ROM]"), std::string::npos) << "no plain text on disk";
    }
}

TEST_F(InstalledTree, SettingsNameAChipOfTheCatalogueAndTheIconIsAnIcoFile) {
    SettingsRecord settings;
    LoadSettings(joinPath(kBin, "DEV"), settings);
    EXPECT_FALSE(settings.name.empty());
    // initMcu must be a chip the catalogue knows; FindType gives kNoChipFamily for any other name.
    EXPECT_NE(catalog_.FindType(settings.initMcu), kNoChipFamily) << settings.initMcu;
    const std::string icon = readFile(joinPath(kBin, "DEV/ico.dll")).value_or("");
    ASSERT_GE(icon.size(), 6u);
    // An ICO file starts with a 6-byte header whose first two 16-bit little-endian words are 0
    // (reserved) and 1 (icon type).
    EXPECT_EQ(icon.substr(0, 4), std::string("\0\0\1\0", 4));
}
