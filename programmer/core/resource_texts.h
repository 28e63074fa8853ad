#pragma once
// The programmer's string table, menu captions and dialog texts in both
// languages, by resource id.
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/language.h"
#include "programmer/core/window_ids.h"

namespace quenlor {

// Popup menu captions (ids of our own, below the string-table range).
enum ProgrammerPopup : int {
    POPUP_FILE = 1,
    POPUP_MODE,
    POPUP_BURNING_MODE,
    POPUP_ONLINE_OPERATE,
    POPUP_EDIT,
    POPUP_MCU,
    POPUP_DEVICE,
    POPUP_FIRMWARE,
    POPUP_LANGUAGE,
    POPUP_HELP,
};

// String-table ids.
enum ProgrammerString : int {
    IDS_OP_ERASE = 29,
    IDS_OP_BLANK = 30,
    IDS_OP_PROGRAM = 31,
    IDS_OP_VERIFY = 32,
    IDS_OP_AUTO = 33,
    IDS_OP_READ = 34,
    IDS_OP_READ_OPTION = 35,
    IDS_OP_START = 36,
    IDS_OPEN_FILE_FAILED = 42,
    IDS_ABOUTBOX = 101,
    IDS_PASSWORD_WRONG = 11,
    IDS_FILE_FORMAT_INCORRECT = 405,
    IDS_FILE_OLD_LAYOUT = 432,
    // The ARM and RISC-V download.
    IDS_ERASE_FLASH_FAILED = 200,
    IDS_WRITE_FLASH_FAILED = 201,
    // Burn-file reading and saving.
    IDS_BF_READ_HEAD = 103,
    IDS_BF_OLD_VERSION = 104,
    IDS_BF_READ_CODE = 105,
    IDS_BF_READ_IDENTITY = 106,
    IDS_BF_CHECK_IDENTITY = 107,
    IDS_BF_READ_CALIBRATE = 108,
    IDS_BF_READ_CALIBRATE_DATA = 109,
    IDS_BF_READ_OPEN_SHORT = 110,
    IDS_BF_READ_ROLCODE0 = 111,
    IDS_BF_READ_ROLCODE = 112,
    IDS_BF_READ_CHECKSUM = 113,
    IDS_BF_CHECK_CHECKSUM = 114,
    IDS_BF_READ_PASSWORD = 115,
    IDS_BF_READ_ID_COUNT = 116,
    IDS_BF_READ_ID = 117,
    IDS_BF_SAVE_FAILED = 182,
    IDS_BF_READ_TIME = 193,
    IDS_BF_OPEN_FAILED = 198,
    IDS_BF_14BIT_LOADS_16BIT = 429,
    // The tabs of the settings sheets.
    IDS_TAB_BASIC = 400,
    IDS_TAB_ADVANCED = 401,
    IDS_TAB_BURN = 402,
    IDS_TAB_CHIP = 403,
    IDS_TAB_RESTRICTION = 404,
    IDS_CONNECT_PROGRAMMER_FAILED = 72,
    IDS_CONNECT_EMULATOR_FAILED = 79,
    IDS_BURN_FILE_CHIP_UNSUPPORTED = 406,
    IDS_SELECT_SPECIFIC_CHIP = 407,
    IDS_READY = 408,
    IDS_PANE_FAMILY = 409,
    IDS_PANE_LINK = 410,
    IDS_PANE_POWER = 411,
    IDS_TOOL_DEBUGGING = 424,
    IDS_FIRMWARE_TOO_LARGE = 425,
    IDS_FIRMWARE_UPDATE_START = 426,
    IDS_FIRMWARE_WAIT_RESET = 427,
    IDS_NO_REGION_SELECTED = 428,
    IDS_DEVICE_RESET_OK = 430,
    IDS_DEVICE_RESET_FAILED = 431,
    IDS_NEW_VERSION_PROMPT = 433,
    // Texts of this port, above the original table's range.
    IDS_BURNER_NOT_BUILT = 60001,
    IDS_NO_CHIP = 60002,
    IDS_NO_BURNER = 60003,
    IDS_FIRMWARE_EMPTY = 60004,
    IDS_SIZE_TOO_LARGE = 60005,
    IDS_SIMULATED_TITLE = 60006,
    IDS_BURNER_CREATE_FAILED = 60007,
    IDS_CONFIG_FILE_MISSING = 60008,
    IDS_SAVE_NEEDS_PASSWORD = 60009,
    IDS_MENU_PROGRAM_VERIFY = 60010,
    IDS_MENU_AUTO = 60011,
    IDS_MENU_OTP_TEST = 60012,
    IDS_DOWNLOAD_PAGE_OPEN_FAILED = 60030,
    IDS_SETTINGS_DIALOGS_MISSING = 60014,
    IDS_DOCUMENT_NOT_FOUND = 60015,
    IDS_DOCUMENT_NOT_OPENED = 60016,
    IDS_CHECK_PROGRAMMER = 60017,
    IDS_FIRMWARE_NOT_FOUND = 60018,
    IDS_DEVICE_FILE_UNREADABLE = 60019,
    IDS_PROGRAMMER_UID_NO_REPLY = 60020,
    IDS_SAVE_OK = 60021,
    IDS_SAVE_FAILED = 60022,
    IDS_IMAGE_EXCEEDS_ROM = 60023,
    IDS_SIMULATED_NOTE = 60024,
    // Why a step failed when the link is the cause: a line after the step's own.
    IDS_LINK_NO_ANSWER = 60100,
    IDS_LINK_REFUSED = 60101,
    IDS_LINK_GONE = 60102,
    IDS_LINK_NOT_SENT = 60103,
    IDS_OPERATION_TIMED_OUT = 60104,
    IDS_PROGRAMMER_UID_UNRELIABLE = 60105,
    IDS_STEP_FAILED = 60106,
};

// Texts of the Flash chip operations.
enum FlashOperationString : int {
    IDS_OP_SUCCESS = 38,
    IDS_CODE_EXCEEDS_ROM = 41,
    IDS_WRITE_INFO_FAILED = 48,
    IDS_READ_INFO_FAILED = 49,
    IDS_VERIFY_INFO_FAILED = 50,
    IDS_WRITE_EEPROM_FAILED = 51,
    IDS_READ_EEPROM_FAILED = 52,
    IDS_VERIFY_EEPROM_FAILED = 53,
    IDS_VERIFY_OPTION_FAILED = 62,
    IDS_VERIFY_CODE_FAILED = 67,
    IDS_CONNECT_CHIP_FAILED = 54,
    IDS_CONNECT_NAMED_CHIP_FAILED = 55,
    IDS_CONNECT_CHIP_CHECK = 56,
    IDS_OPTION_DOWNLOADED = 212,
    IDS_WRITE_OPTION_FAILED = 60,
    IDS_READ_OPTION_FAILED = 61,
    IDS_WRITE_CODE_FAILED = 63,
    IDS_READ_CODE_FAILED = 65,
};

// System-menu items turned into ordinary menu actions.
inline constexpr int kSysCommandAbout = 0x10;
inline constexpr int kSysCommandToolDebugging = 9;

const TextTable& programmerTexts();
// Text `id` in the language with each "%s" in turn replaced by the next of
// `args` (taken as plain text, never as a format).
std::string programmerText(int id, int langId, std::initializer_list<std::string_view> args = {});
// The line that ends an operation: its name and "End" or "Failed" ("完成",
// "失败"), two words in English however the name ends.
std::string operationEndLine(const std::string& name, bool ok, int langId);

}  // namespace quenlor
