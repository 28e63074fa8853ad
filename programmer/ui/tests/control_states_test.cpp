#include "programmer/ui/control_states.h"

#include <gtest/gtest.h>

using namespace quenlor;

TEST(ControlStates, OneFunctionDecidesEveryControl) {
    ControlStates all;
    all.deviceCombo = all.portCombo = all.chipChoice = all.open = all.save = all.pinAssignment = true;
    all.download = all.program = all.read = all.settings = all.operations = true;
    ControlStates none;
    auto with = [](ControlStates s, auto change) {
        change(s);
        return s;
    };
    ControlStates choiceOnly = with(none, [](ControlStates& s) { s.deviceCombo = s.portCombo = s.chipChoice = true; });
    ControlStates filesOnly = with(choiceOnly, [](ControlStates& s) { s.open = s.save = s.pinAssignment = true; });

    struct Case {
        const char* what;
        ControlInputs in;
        ControlStates expected;
    } cases[] = {
        {"Flash on LINK, idle", {false, true, 0, 0, "LINK", false}, all},
        {"busy", {true, true, 0, 0, "LINK", false}, none},
        {"busy without burner", {true, false, -1, 0, "LINK", false}, none},
        {"no burner", {false, false, -1, 0, "LINK", false}, choiceOnly},
        {"boot loader port", {false, true, 0, 0, "LINK", true}, filesOnly},
        {"TQ", {false, true, 0, 0, "TQ", false}, with(all, [](ControlStates& s) { s.program = false; })},
        {"production", {false, true, 2, -1, "LINK", false}, with(all, [](ControlStates& s) { s.settings = false; })},
        {"OTP outside service mode", {false, true, 1, 0, "LINK", false},
         with(all, [](ControlStates& s) { s.read = false; })},
        {"OTP in service mode", {false, true, 1, 3, "LINK", false}, all},
        {"RISC-V on LINK", {false, true, 4, 0, "LINK", false}, with(all, [](ControlStates& s) { s.download = false; })},
        {"RISC-V on TQ", {false, true, 4, 0, "TQ", false}, with(all, [](ControlStates& s) { s.program = false; })},
    };
    for (const auto& c : cases) EXPECT_TRUE(ComputeControlStates(c.in) == c.expected) << c.what;
}
