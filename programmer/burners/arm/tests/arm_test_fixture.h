/*
 * Builds the ground for the ARM burner's unit tests. ScriptedArmLink takes the place of the
 * burner's link: it logs each library call as a text entry, lets a predicate fail chosen calls,
 * answers code reads from its chipCode buffer and other reads from a 64-byte register block.
 * ArmBurnerTest makes a temporary folder with a DEV/ARM tree and a profile holding LANGID 1033,
 * sends the log singleton to a text pane, and gives a fresh burner a scripted link that the burner
 * owns while the test keeps a raw pointer to it. A test writes chip .ini files with device()
 * before calling load(), which reads them from dev_.
 */
#pragma once
// The ARM burner's test ground: a link that plays the chip and records every
// library call, and a burner on a private DEV folder and profile.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/text_log_pane.h"

namespace quenlor {

// A link that plays the chip's option area and registers, and its code as
// plain memory. Every call is recorded; `fails` picks the calls that fail.
class ScriptedArmLink : public CArmUsbPack {
public:
    // initOk, readOk and writeOk fail a call only after it has been recorded. A WriteOption that
    // fails this way has still stored its address and data.
    bool initOk = true;
    bool readOk = true;
    bool writeOk = true;
    // Any read that is not a whole code read inside chipCode answers from here. At most 64 bytes
    // are copied, so the rest of a longer buffer is left as the caller had it.
    uint8_t registers[64] = {};
    std::vector<std::string> calls;
    uint32_t writtenAt = 0;
    std::vector<uint8_t> written;
    // Called with each call's text before it is appended; true makes that call fail, but it still
    // shows in calls.
    std::function<bool(const std::string&)> fails;
    // Code reads answer from here, by offset from the code start.
    std::vector<uint8_t> chipCode;
    uint32_t codeStart = 0x08000000;

    // Every override goes through here, so calls keeps the order of the burner's library calls,
    // failed ones included.
    bool record(std::string call) {
        const bool failed = fails && fails(call);
        calls.push_back(std::move(call));
        return !failed;
    }
    // Gives eight upper-case hex digits after 0x, e.g. 0x8000400 becomes "0x08000400", so recorded
    // addresses compare as exact strings.
    static std::string hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", value);
        return text;
    }

    bool ConfigureAlgorithm(const uint8_t* algorithm, uint8_t* region) override {
        return record("Algorithm:" + std::to_string(*algorithm) + "/" + std::to_string(*region));
    }
    bool InitMCU() override { return record("Init") && initOk; }
    bool UnInitMCU() override { return record("UnInit"); }
    bool EraseMcu(const uint32_t* address, const uint8_t* mode) override {
        return record("Erase:" + hex(*address) + ":" + std::to_string(*mode));
    }
    // Bytes reach chipCode only when the whole range lies inside it. Example: with 0x400 bytes, a
    // 16-byte write at 0x080003F0 ends at offset 0x400 and is copied. A write elsewhere is
    // recorded and reports success but changes nothing.
    bool WriteCode(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) override {
        if (!record("Write:" + hex(address) + ":" + std::to_string(length) + ":" + std::to_string(timeoutMs)))
            return false;
        if (address >= codeStart && address - codeStart + length <= chipCode.size())
            std::memcpy(chipCode.data() + (address - codeStart), data, length);
        return true;
    }
    // low and high are recorded in decimal. The result is 0 when the call fails and 1 otherwise.
    // The chipCode path needs high to be 0 and the whole range to fit.
    uint8_t ReadCode(uint32_t low, uint32_t high, uint8_t* buffer, uint32_t length, uint32_t) override {
        if (!record("Read:" + std::to_string(low) + ":" + std::to_string(high) + ":" + std::to_string(length)) ||
            !readOk)
            return 0;
        if (low >= codeStart && high == 0 && low - codeStart + length <= chipCode.size())
            std::memcpy(buffer, chipCode.data() + (low - codeStart), length);
        else
            std::memcpy(buffer, registers, std::min<size_t>(length, sizeof registers));
        return 1;
    }
    bool WriteOption(uint32_t address, const uint8_t* data, uint32_t length, uint32_t) override {
        if (!record("WriteOption:" + std::to_string(length))) return false;
        writtenAt = address;
        written.assign(data, data + length);
        return writeOk;
    }
    bool ConfigureVdd(const uint8_t* supply) override { return record("Vdd:" + std::to_string(*supply)); }
    bool SendRunCommand(uint8_t flag) override { return record("Run:" + std::to_string(flag)); }
    // The bool from record becomes 1 or 0.
    uint8_t OtherCmd(uint32_t code, const uint8_t*) override { return record("Other:" + std::to_string(code)); }
};

class ArmBurnerTest : public ::testing::Test {
protected:
    // The log sink is set before the burner is made, so anything it logs while being built lands
    // in log_.
    void SetUp() override {
        ASSERT_TRUE(dir_.valid());
        dev_ = dir_.path() + "/DEV";
        ASSERT_TRUE(makeDirectories(dev_ + "/ARM"));
        profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path() + "/config");
        profile_->writeInt("Settings", "LANGID", 1033);
        CLogOutput::Instance().SetSink(&log_.sink);
        freshBurner();
    }
    // Replaces both burner and link. link_ points into the link that the new burner owns, so it is
    // only valid while burner_ holds that link.
    void freshBurner() {
        burner_ = std::make_unique<CArmBurner>(*profile_);
        auto link = std::make_unique<ScriptedArmLink>();
        link_ = link.get();
        burner_->m_pLink = std::move(link);
        burner_->m_language = 1033;
    }
    // Clears the sink before log_ is destroyed, so the singleton keeps no pointer to it.
    void TearDown() override { CLogOutput::Instance().SetSink(nullptr); }

    void device(const std::string& chip, const std::string& text) {
        ASSERT_TRUE(writeFileAtomically(dev_ + "/ARM/" + chip + ".ini", text));
    }
    // The chip name must be set first, because LoadConfig finds the chip's file under dev_ by it.
    bool load(const std::string& chip, bool reset = true) {
        burner_->m_strChipName = chip;
        return burner_->LoadConfig(dev_, reset);
    }

    ScopedTempDir dir_;
    std::string dev_;
    // Declared before burner_, so it is destroyed after the burner that was built from *profile_.
    std::unique_ptr<ProfileStore> profile_;
    TextLogPane log_;
    std::unique_ptr<CArmBurner> burner_;
    ScriptedArmLink* link_ = nullptr;
    ScopedFakeSettingsDialogs dialogs_;
};

}  // namespace quenlor
