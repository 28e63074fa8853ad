/*
 * ComputeControlStates is one pure function that turns ControlInputs into ControlStates. The
 * inputs are the busy flag, whether a burner exists, the family's capabilities, the mode, the
 * device name, the boot-loader port and the burner's menu facts. The outputs are the window's
 * buttons and choices plus a map of menu commands with enabled, checked and caption text. The
 * tests drive it with tables and compare the buttons, the per-command enabled strings, the ticks
 * and the captions.
 */
#include "programmer/ui/control_states.h"

#include <gtest/gtest.h>

#include "programmer/core/resource_texts.h"
#include "programmer/ui/tests/family_capabilities.h"

using namespace quenlor;

TEST(ControlStates, OneFunctionDecidesEveryControl) {
    ControlStates all;
    all.deviceCombo = all.portCombo = all.chipChoice = all.open = all.save = all.pinAssignment = true;
    all.download = all.program = all.read = all.settings = all.operations = true;
    ControlStates none;
    // The state is taken by value, so `all` and `none` stay untouched and each case only names the
    // fields it turns off.
    auto with = [](ControlStates s, auto change) {
        change(s);
        return s;
    };
    ControlStates choiceOnly = with(none, [](ControlStates& s) { s.deviceCombo = s.portCombo = s.chipChoice = true; });
    ControlStates filesOnly = with(choiceOnly, [](ControlStates& s) { s.open = s.save = s.pinAssignment = true; });

    // Built field by field: GCC 12 at -O3 takes the string of a braced
    // ControlInputs in a case table for uninitialised.
    const auto in = [](bool busy, bool hasBurner, int family, int mode, const char* device, bool bootloaderPort) {
        ControlInputs i;
        i.busy = busy;
        i.hasBurner = hasBurner;
        i.caps = FamilyCapabilities(family);
        i.mode = mode;
        i.device = device;
        i.bootloaderPort = bootloaderPort;
        return i;
    };
    // Each row lists only how it differs from a base. For example, TQ turns off Program, and
    // family 2 in mode -1 turns off Settings.
    struct Case {
        const char* what;
        ControlInputs in;
        ControlStates expected;
    } cases[] = {
        {"Flash on LINK, idle", in(false, true, 0, 0, "LINK", false), all},
        {"busy", in(true, true, 0, 0, "LINK", false), none},
        {"busy without burner", in(true, false, -1, 0, "LINK", false), none},
        {"no burner", in(false, false, -1, 0, "LINK", false), choiceOnly},
        {"boot loader port", in(false, true, 0, 0, "LINK", true), filesOnly},
        {"TQ", in(false, true, 0, 0, "TQ", false), with(all, [](ControlStates& s) { s.program = false; })},
        {"production", in(false, true, 2, -1, "LINK", false), with(all, [](ControlStates& s) { s.settings = false; })},
        {"OTP outside service mode", in(false, true, 1, 0, "LINK", false),
         with(all, [](ControlStates& s) { s.read = false; })},
        {"OTP in service mode", in(false, true, 1, 3, "LINK", false), all},
        {"RISC-V on LINK", in(false, true, 4, 0, "LINK", false), with(all, [](ControlStates& s) { s.download = false; })},
        {"RISC-V on TQ", in(false, true, 4, 0, "TQ", false), with(all, [](ControlStates& s) { s.program = false; })},
    };
    for (const auto& c : cases) {
        ControlStates buttons = ComputeControlStates(c.in);
        // The commands are cleared so that == compares only the button and choice fields, because
        // the expected states are built with no commands.
        buttons.commands.clear();
        EXPECT_TRUE(buttons == c.expected) << c.what;
    }
}

namespace {

// The enabled commands as a string of ids in a fixed order, '-' for disabled.
std::string enabledCommands(const ControlStates& s, const std::vector<int>& ids) {
    // A command missing from the map counts as disabled, just like one present with enabled false.
    std::string out;
    for (int id : ids) {
        const auto it = s.commands.find(id);
        out += it != s.commands.end() && it->second.enabled ? 'x' : '-';
    }
    return out;
}

}  // namespace

// Mode x family x device -> the menu commands and buttons a user can reach.
TEST(ControlStates, ModeTable) {
    // Erase, Blank, Program, Verify, OPTION, Reset, Edit CODE, Edit EEPROM, U_ID, Update, R&D, ISP, Prod, Service
    const std::vector<int> ids = {ID_ERASE,         ID_BLANK,          ID_PROGRAM,        ID_VERIFY,
                                  ID_OPTION_BYTES,  ID_RESET_CONFIG,   ID_EDIT_CODE,      ID_EDIT_EEPROM,
                                  ID_GET_DEVICE_UID, ID_UPDATE_FIRMWARE, ID_MODE_RND,      ID_MODE_ISP,
                                  ID_MODE_PRODUCTION, ID_MODE_SERVICE};
    // series3 differs from isp only by chipSeries 3. In the second row that turns off Erase and
    // Blank and nothing else.
    BurnerMenuFacts isp;
    isp.ispAllowed = true;
    isp.hasDataEeprom = true;
    BurnerMenuFacts series3 = isp;
    series3.chipSeries = 3;
    struct Case {
        int family, mode;
        const char* device;
        BurnerMenuFacts facts;
        const char* commands;
        const char* buttons;  // Download, Program, Read, Settings
    } cases[] = {
        {0, 0, "LINK", isp, "xxxxxxxxxxxxx-", "xxxx"},
        {0, 0, "LINK", series3, "--xxxxxxxxxxx-", "xxxx"},
        {0, 0, "TQ", isp, "-----xxxxxxxx-", "x-xx"},
        {0, 2, "LINK", isp, "----xxxxxxxxx-", "xxxx"},
        {0, -1, "LINK", isp, "xxxxx--xxxxxx-", "xxx-"},
        {0, -1, "TQ", isp, "-------xxxxxx-", "x-x-"},
        {0, 0, "LINK", {}, "xxxxxxx-xxx-x-", "xxxx"},
        {1, 0, "LINK", {}, "-----xx-xxx-xx", "xx-x"},
        {1, 3, "LINK", {}, "-----xx-xxx-xx", "xxxx"},
        {1, -1, "LINK", {}, "--------xxx-xx", "xx--"},
        {2, 0, "LINK", {}, "xxx-xxx-xxx-x-", "xxxx"},
        {2, -1, "LINK", {}, "xxx-xx--xxx-x-", "xxx-"},
        {2, 0, "TQ", {}, "-----xx-xxx-x-", "x-xx"},
        {3, 0, "LINK", isp, "-----xxxxxx-xx", "xxxx"},
        {3, -1, "TQ", isp, "-------xxxx-xx", "x-x-"},
        {4, 0, "LINK", {}, "----xx--xxx-x-", "-xxx"},
        {4, -1, "TQ", {}, "-----x--xxx-x-", "x-x-"},
    };
    // The first row, family 0 in mode 0 on LINK with isp facts, gives "xxxxxxxxxxxxx-": every
    // listed command except Service. With empty facts, Edit EEPROM and ISP drop out
    // ("xxxxxxx-xxx-x-").
    for (const auto& c : cases) {
        ControlInputs in;
        in.hasBurner = true;
        in.caps = FamilyCapabilities(c.family);
        in.mode = c.mode;
        in.device = c.device;
        in.facts = c.facts;
        const ControlStates s = ComputeControlStates(in);
        const std::string what = std::to_string(c.family) + " mode " + std::to_string(c.mode) + " " + c.device;
        EXPECT_EQ(enabledCommands(s, ids), c.commands) << what;
        std::string buttons;
        for (bool b : {s.download, s.program, s.read, s.settings}) buttons += b ? 'x' : '-';
        EXPECT_EQ(buttons, c.buttons) << what;

        // Busy: no command and no button that reaches the burner.
        in.busy = true;
        const ControlStates busy = ComputeControlStates(in);
        for (const auto& [id, state] : busy.commands) EXPECT_FALSE(state.enabled) << what << " busy " << id;
        // Open and Save go dark too, not only the buttons that reach the burner.
        EXPECT_FALSE(busy.download || busy.program || busy.read || busy.settings || busy.open || busy.save);
    }
}

TEST(ControlStates, TicksAndCaptions) {
    ControlInputs in;
    in.hasBurner = true;
    in.caps = FamilyCapabilities(kBurnerFlash);
    // Mode -1 is the one that ticks Production, as the next check shows.
    in.mode = -1;
    in.autoMassMode = false;
    in.facts.offlineIspMarked = true;
    // Together with offlineIspMarked, clearState 2 leaves Clear ISP ticked but disabled, while the
    // off-line ISP firmware command stays enabled.
    in.facts.clearState = 2;
    in.facts.clearPasswordAllowed = true;
    ControlStates s = ComputeControlStates(in);
    EXPECT_TRUE(s.commands[ID_MODE_PRODUCTION].checked);
    EXPECT_FALSE(s.commands[ID_MODE_RND].checked);
    EXPECT_FALSE(s.commands[ID_AUTO_MASS_MODE].checked);
    EXPECT_EQ(s.commands[ID_OPTION_BYTES].textId, IDS_MENU_AUTO);
    // Off-line ISP firmware and clear ISP exclude each other.
    EXPECT_TRUE(s.commands[ID_OFFLINE_ISP_FIRMWARE].checked);
    EXPECT_TRUE(s.commands[ID_OFFLINE_ISP_FIRMWARE].enabled);
    EXPECT_FALSE(s.commands[ID_CLEAR_ISP].enabled);
    EXPECT_TRUE(s.commands[ID_CLEAR_ISP].checked);
    EXPECT_FALSE(s.commands[ID_CLEAR_PASSWORD].enabled);  // not in production mode
    EXPECT_FALSE(s.commands[ID_QUALITY].enabled);

    // The same command changes caption by family: for ARM, Program reads as program-and-verify,
    // and for RISC-V the OPTION command becomes the OTP test.
    in.caps = FamilyCapabilities(kBurnerArm);
    EXPECT_EQ(ComputeControlStates(in).commands[ID_PROGRAM].textId, IDS_MENU_PROGRAM_VERIFY);
    in.caps = FamilyCapabilities(kBurnerRsicv);
    EXPECT_EQ(ComputeControlStates(in).commands[ID_OPTION_BYTES].textId, IDS_MENU_OTP_TEST);
    // Mode 3 is Service. With MTP and clearPasswordMarked, Clear password is both enabled and
    // ticked. The off-line ISP tick is gone even though offlineIspMarked is still set from above.
    in.caps = FamilyCapabilities(kBurnerMtp);
    in.mode = 3;
    in.facts.clearPasswordMarked = true;
    s = ComputeControlStates(in);
    EXPECT_TRUE(s.commands[ID_MODE_SERVICE].checked);
    EXPECT_TRUE(s.commands[ID_CLEAR_PASSWORD].enabled);
    EXPECT_TRUE(s.commands[ID_CLEAR_PASSWORD].checked);
    EXPECT_FALSE(s.commands[ID_OFFLINE_ISP_FIRMWARE].checked);

    // A programmer in its boot loader keeps only the update.
    in.bootloaderPort = true;
    s = ComputeControlStates(in);
    EXPECT_TRUE(s.commands[ID_UPDATE_FIRMWARE].enabled);
    EXPECT_FALSE(s.commands[ID_GET_DEVICE_UID].enabled);
}
