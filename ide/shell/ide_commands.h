#pragma once
// Command numbers of the IDE's menus and toolbars, the user messages of the
// main frame, the refresh mask and the run states.
#include <cstdint>

#include "ide/editor/ide_document_host.h"

namespace quenlor::ide {

enum CommandId : unsigned {
    // Application commands
    kCmdFileNew = 57600,
    kCmdFileOpen = 57601,
    kCmdPrintSetup = 57606,
    kCmdPrint = 57607,
    kCmdFileMru1 = 57616,   // the recent documents, one number each
    kCmdAppAbout = 57664,
    kCmdAppExit = 57665,
    kCmdWindowCascade = 57650,
    kCmdWindowTile = 57651,
    kCmdEditCopy = 57634,
    kCmdEditCut = 57635,
    kCmdEditFind = 57636,
    kCmdEditPaste = 57637,
    kCmdEditRepeat = 57639,
    kCmdEditReplace = 57641,
    kCmdEditSelectAll = 57642,
    kCmdEditUndo = 57643,
    kCmdEditRedo = 57644,
    kCmdFileSave = 32904,
    kCmdCloseAll = 32929,
    kCmdHelpManual = 32939,
    kCmdHelpBugSolution = 32936,
    kCmdHelpSupport = 32937,
    kCmdHelpHeaders = 32938,
    kCmdProgramGenerator = 32951,

    // Project commands
    kCmdNewProject = 32774,
    kCmdOpenProject = 32775,
    kCmdCloseProject = 32776,
    kCmdAddFiles = 32777,
    kCmdRemoveFile = 32778,
    kCmdProjectSettings = 32779,
    kCmdBuild = 32780,
    kCmdSaveAll = 32782,
    kCmdEditFile = 32794,
    kCmdClean = 32815,
    kCmdBuildAll = 32817,
    kCmdSaveProjectAs = 32818,
    kCmdSaveProject = 32848,
    kCmdProperties = 32890,
    kCmdGenerateLibrary = 32942,
    kCmdCompilerSettings = 32952,

    // Debug commands
    kCmdDebug = 32783,
    kCmdRun = 32785,
    kCmdHalt = 32786,
    kCmdStepInto = 32787,
    kCmdStepOver = 32788,
    kCmdReset = 32791,
    kCmdToggleBreakpoint = 32793,
    kCmdBreakpoints = 32797,
    kCmdClearAllBreakpoints = 32799,
    kCmdUnnamed32803 = 32803,   // routed with an empty handler
    kCmdClearMemory = 32902,
    kCmdStopDebug = 32931,
    kCmdDownload = 32948,
    kCmdOpenEeprom = 32943,
    kCmdSaveEeprom = 32944,

    // Small tools and bookmarks
    kCmdToggleBookmark = 37223,
    kCmdNextBookmark = 37224,
    kCmdPrevBookmark = 37225,
    kCmdClearBookmarks = 37226,
    kCmdFindInFiles = 32812,
    kCmdGotoAddress = 32773,
    kCmdOutputClear = 32934,
    kCmdOutputCopy = 32935,
    kCmdFontBkColor = 32927,
    kCmdProgramOtp = 32941,
    kCmdUnnamed32820 = 32820,   // no handler, always enabled
    kCmdUnnamed32928 = 32928,   // no handler

    // View toggles
    kCmdViewMemory = 32771,
    kCmdViewSfr = 32772,
    kCmdViewProject = 32813,
    kCmdViewOutput = 32814,
    kCmdViewDisassembly = 32824,
    kCmdViewWatch = 32825,
    kCmdViewStandardBar = 32829,
    kCmdViewProjectBar = 32830,
    kCmdViewDebugBar = 32831,
    kCmdViewFileLabel = 32834,
    kCmdViewStack = 32795,
    kCmdViewEeprom = 32946,
    kCmdViewChecksumBar = 38017,
};

// Messages other windows and workers send to the main frame.
enum UserMessage : unsigned {
    WM_IDE_REFRESH = 0x403,
    WM_IDE_DEVICE_CHANGED = 0x464,
    WM_IDE_OPTION_PLUGIN = 0x465,
    WM_IDE_DEBUG_STATE = 0x466,
    WM_IDE_OLD_PASSWORD = 0x467,
    WM_IDE_NEW_PASSWORD = 0x468,
    WM_IDE_BUILD_DONE = 0x469,
    WM_IDE_START_DEBUG = 0x46A,
};

// Bits of the refresh message's first parameter.
enum RefreshMask : unsigned {
    kRefreshMemory = 0x1,
    kRefreshSfr = 0x2,
    kRefreshStack = 0x4,
    kRefreshEeprom = 0x8,
    kRefreshDisassembly = 0x10,
    kRefreshPc = 0x80,
    kRefreshWatch = 0x100,
    kRefreshAll = 0x10000,
};

// The run state (IdeRunState): kRunEdit, kRunHalted, kRunAnimate, kRunRunning,
// shared with the editor.
using IdeRunState = EditorRunState;

// Control ids of the docking bars, their tab containers and pages.
enum BarId : unsigned {
    kBarWorkspace = 100,
    kBarOutput = 101,
    kBarMemory = 110,
    kBarSfr = 111,
    kBarWatch = 112,
    kBarFileLabel = 113,
    kBarStack = 114,
    kBarEeprom = 115,
    kBarChecksum = 103,
    kToolBarStandard = 0xE800,
    kToolBarProject = 0xE806,
    kToolBarDebug = 0xE807,
    kStatusBar = 0xE801,
};

}  // namespace quenlor::ide
