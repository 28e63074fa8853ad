#pragma once
// Which of the main window's controls and commands the user may use, from
// the few facts that decide it. Every place that enables or disables
// controls goes through ComputeControlStates, so an event (a device arriving,
// a mode change, a chip change) can never enable what a running operation
// needs disabled.
#include <map>
#include <string>

#include "programmer/core/burner.h"

namespace quenlor {

struct ControlInputs {
    bool busy = false;             // an operation, download or firmware update runs
    bool hasBurner = false;
    BurnerCapabilities caps;       // what the burner's family offers
    int mode = 0;                  // burn mode: 0 R&D, 2 ISP, 3 service, -1 production
    std::string device = "LINK";   // "LINK" or "TQ"
    bool bootloaderPort = false;   // the selected port is a programmer in its boot loader
    bool autoMassMode = true;      // production mode after loading a project
    BurnerMenuFacts facts;         // the burner's chip facts
};

// One menu command: enabled, ticked, and its caption (a text id; 0 keeps the
// command's own caption).
struct CommandState {
    bool enabled = false;
    bool checked = false;
    int textId = 0;
    bool operator==(const CommandState&) const = default;
};

struct ControlStates {
    bool deviceCombo = false;  // 1001
    bool portCombo = false;    // 1002
    bool chipChoice = false;   // the light's click
    bool open = false;         // 1009
    bool save = false;         // 1010
    bool pinAssignment = false;  // 1019
    bool download = false;     // 1008
    bool program = false;      // 1014
    bool read = false;         // 1037
    bool settings = false;     // 1018
    // The chip operations of the menus (erase, blank, program, verify, ...).
    bool operations = false;
    // Every menu command by id. Commands missing here (Help, About) are
    // always enabled.
    std::map<int, CommandState> commands;

    bool operator==(const ControlStates&) const = default;
};

ControlStates ComputeControlStates(const ControlInputs& in);

}  // namespace quenlor
