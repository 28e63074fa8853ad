#pragma once
// The main window's control and command ids, shared by the window, the
// burners that write into its controls and the tests that click them.
namespace quenlor {

// Controls of the main dialog.
enum ProgrammerControl : int {
    IDC_DEVICE = 1001,
    IDC_PORT = 1002,
    IDC_LIGHT = 1004,
    IDC_DOWNLOAD = 1008,
    IDC_OPEN = 1009,
    IDC_SAVE = 1010,
    IDC_PROGRAM = 1014,
    IDC_SETTINGS = 1018,
    IDC_PIN_ASSIGNMENT = 1019,
    IDC_CHECKSUMS = 1022,
    IDC_MEMORY = 1023,
    IDC_READ = 1037,
    IDC_LOG = 1041,
    IDC_ADDRESS = 1066,
    IDC_SIZE = 1067,
    IDC_DATA_WIDTH = 1073,
    IDC_MEMORY_HEAD = 1146,
    IDC_PROGRESS = 1152,
};

// Controls of the window's own dialogs.
enum ProgrammerDialogControl : int {
    IDC_PAGE_LIST = 1139,    // the page selection's list
    IDC_HEX_EDIT = 1183,     // the data editor's hex view
    IDC_ABOUT_NAME = 1193,   // the About box's name and version line
};

// Menu command ids.
enum ProgrammerCommand : int {
    ID_OPEN_FILE = 32810,
    ID_SAVE_FILE = 32811,
    ID_MODE_RND = 32839,
    ID_MODE_ISP = 32840,
    ID_MODE_PRODUCTION = 32841,
    ID_MODE_SERVICE = 32843,
    ID_AUTO_MASS_MODE = 32894,
    ID_ERASE = 32847,
    ID_BLANK = 32848,
    ID_PROGRAM = 32852,
    ID_VERIFY = 32850,
    ID_OPTION_BYTES = 32851,
    ID_RESET_CONFIG = 32864,
    ID_EDIT_CODE = 32856,
    ID_EDIT_EEPROM = 32855,
    ID_OFFLINE_ISP_FIRMWARE = 32844,
    ID_CLEAR_PASSWORD = 32845,
    ID_CLEAR_ISP = 32846,
    ID_GET_DEVICE_UID = 32853,
    ID_QUALITY = 32858,
    ID_UPDATE_FIRMWARE = 32813,
    ID_LANGUAGE_CHINESE = 32815,
    ID_LANGUAGE_ENGLISH = 32860,
    ID_PIN_ASSIGNMENT = 32887,
    ID_VIEW_HELP = 32814,
    ID_APP_ABOUT = 32781,
};

}  // namespace quenlor
