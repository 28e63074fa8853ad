/*
 * Gives every Flash burner test a private temporary program folder and undoes the process-wide
 * hooks afterwards. SetUp redirects TMP and the executable folder into that folder, writes a key
 * file and keeps the same key in key_, seals the small chip's device file, and installs a manual
 * clock and the log sink. A test that needs another chip calls sealDevice before makeBurner,
 * because makeBurner loads the chip's configuration at once. referenceCrc is a separate CRC that
 * the tests compare against the burner's own checksums.
 */
#pragma once
// A Flash burner over a temporary program folder: the device key, sealed
// device files written by the test, a profile, a recording main window,
// scripted dialogs, a log pane and virtual time.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/text_log_pane.h"
#include "standins/encryption/device_cipher.h"

namespace quenlor::testing_flash {

// CRC-16/XMODEM bit by bit, straight from its definition.
inline uint16_t referenceCrc(const uint8_t* data, size_t length, uint16_t crc = 0) {
    // Each byte is XORed into the top of the 16-bit register. Eight shifts follow, and each one
    // feeds back 0x1021 when the bit shifted out is 1. There is no reflection and no final XOR.
    for (size_t i = 0; i < length; ++i) {
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    // Callers chain areas by passing one call's result as the crc of the next call, as the MCU
    // checksum test does.
    return crc;
}

// A small device file of a 8 KB chip with a data EEPROM.
inline constexpr const char* kSmallChip = "VX8T0008";
// Several tests depend on these values: SWDTckTime=3 and JTAGTckTime=9 reach the settings sheet,
// two 64-byte option sectors per block set the option group CRCs, COMMU_TYPE INIT_VALUE=1 matches
// ITEM0 (SWD), and the IND_SFRADDR pairs and erase times are the same as in the settings glue
// test.
inline constexpr const char* kSmallDeviceFile =
    "[MCU]\r\nSERIES=0\r\n"
    "[ROM]\r\nSIZE=0x2000\r\n"
    "[ISP]\r\nROM=0x1800\r\nSERIS=2\r\nNAME=0x0008\r\nMCU_ID=VX8T0008-LONG-ID\r\n"
    "[MODE_ENABLE]\r\nJTAG_OR_SWD=1\r\nISP_V02=1\r\n"
    "[PM51_MODE0]\r\nCpu=3\r\n11CEN=1\r\nReadAck=1\r\nDATA_E=1\r\nDATA_P=1\r\nFastDownload=1\r\n"
    "CODEStartAddr=0x0100\r\n"
    "[PM51OperataInfoInEEProm]\r\nPowerDownTime=4\r\nJTAGTckTime=9\r\nSWDTckTime=3\r\n"
    "[COMMU_TYPE]\r\nINIT_VALUE=1\r\nITEM0_NAME=SWD\r\nITEM0_VALUE=1\r\nITEM1_NAME=JTAG\r\nITEM1_VALUE=0\r\n"
    "[DataBootOption_FLAG]\r\nPV_DBO_FLAG[2]=0x03\r\n"
    "[PV_SECTOR_SIZE]\r\nPV_SECTOR_SIZEInoptionArea=64\r\n"
    "[PV_SECTOR_NUM]\r\nPV_SECTOR_NUMInOneOptionBlock=2\r\n"
    "[IND_SFRADDR0]\r\nIND_SFRADDR0[0]ForAllBlock=0xF8\r\nIND_SFRDATA0[0]ForAllBlock=0xA5\r\n"
    "IND_SFRADDR0[0]=0xF1\r\nIND_SFRDATA0[0]=0x5A\r\nIND_SFRADDR0[15]=0xEE\r\n"
    "[EraseSelect]\r\nCodeEraseTimeForAllBlock=40\r\nCodeEraseTime=10\r\n"
    "[SN_ID]\r\nSN_SIZE=12\r\nID_SIZE=4\r\nSN_STEP=2\r\n"
    "[Calibration]\r\nIRC_CALIBRATE_BASE_VALUE=1600000\r\nIRC_CALIBRATE_PRECISION=850\r\n"
    "[PowerSelect]\r\nValue=5\r\n"
    "[OPTION_INIT_VALUE]\r\n0x0000=0xA5\r\n0x003F=0x12\r\n0x00FF=0x77\r\n";

class FlashBurnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here stops the test body from running, so no test runs against a
        // half-built folder.
        ASSERT_TRUE(dir_.valid());
        const std::string tmp = dir_.path() + "/tmp";
        ASSERT_TRUE(makeDirectories(tmp, 0700));
        // TMP points inside the test folder, so temporary files made during a save land where
        // strayFiles can see them.
        tmpEnv_.emplace("TMP", tmp);
        bin_ = dir_.path() + "/bin";
        ASSERT_TRUE(makeDirectories(bin_ + "/DEV/FLASH"));
        // The device files under bin_/DEV/FLASH and the key bin_/DEV.key are found only because
        // the executable folder is set to bin_.
        setExecutableDirForTesting(bin_);
        // The same 64-character text becomes key_ for enciphering and the DEV.key file, so the
        // test and the burner use one key.
        key_ = *encryption::parseKeyText(std::string(64, 'b'));
        ASSERT_TRUE(writeFileAtomically(bin_ + "/DEV.key", std::string(64, 'b') + "\n"));
        sealDevice(kSmallChip, kSmallDeviceFile);
        profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path() + "/config");
        clock_.set(std::chrono::system_clock::from_time_t(1797235509));
        setProcessClockForTesting(&clock_);
        CLogOutput::Instance().SetSink(&log_.sink);
        // The recording main window lists these two chips for the Flash burner.
        window_.chips[kBurnerFlash] = {kSmallChip, "VX8F1016"};
    }
    void TearDown() override {
        // These hooks are process-wide and point at this fixture's members, so they are cleared
        // before those members are destroyed.
        CLogOutput::Instance().SetSink(nullptr);
        setProcessClockForTesting(nullptr);
        setExecutableDirForTesting("");
    }

    void sealDevice(const std::string& chip, std::string_view plain) {
        // Each device file is stored enciphered under the chip's name with a .dll extension, in
        // the folder the burner searches.
        ASSERT_TRUE(writeFileAtomically(bin_ + "/DEV/FLASH/" + chip + ".dll", encryption::encipher(plain, key_).value()));
    }

    // A burner as the main window sets one up after the chip choice.
    std::unique_ptr<CFlashBurner> makeBurner(const std::string& chip = kSmallChip) {
        auto burner = std::make_unique<CFlashBurner>(*profile_);
        burner->m_pMainWnd = &window_;
        // The chip name must be set before LoadConfig so that the right device file is read.
        burner->m_strChipName = chip;
        burner->LoadConfig({}, true);
        return burner;
    }

    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }

    // dir_ is declared first, so it is destroyed last, after the profile and the other members
    // that use paths inside it.
    ScopedTempDir dir_;
    std::optional<ScopedEnv> tmpEnv_;
    std::string bin_;
    encryption::CipherKey key_{};
    std::unique_ptr<ProfileStore> profile_;
    ManualClock clock_;
    TextLogPane log_;
    FakeMainWindowServices window_;
    ScopedFakeSettingsDialogs dialogs_;
};

}  // namespace quenlor::testing_flash
