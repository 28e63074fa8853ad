#pragma once
// The programmer's fixed vocabulary: read-only tables that every module may
// index, and the range-checked lookups that modules use with codes read from
// files and from the programmer.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {

// Error texts a stand-alone programmer reports after an OTP or MTP burn, by
// error code 0 to 15 (Chinese only).
inline constexpr std::array<std::string_view, 16> g_strBurnerError = {
    "Err.0, 自检错误，没有下载程序，或者电路自检失败。",
    "Err.1, 放置错误，没有放置芯片，或者芯片损坏。",
    "Err.2, 查空错误，芯片不是空片",
    "Err.3, 烧录错误，code 烧录失败。",
    "Err.4, 校验错误，Verify 失败。",
    "Err.5, 校准错误，校准失败，或者和上一次校准结果差别过大。",
    "Err.6, 配置错误，配置字烧录或校验失败。",
    "Err.7, 开短路错误，芯片管脚开短路，或者封装选择错误。",
    "Err.8, 滚码错误，滚码数据溢出。",
    "Err.9, 硬件错误，载入烧录文件失败。",
    "Err.A",
    "Err.B",
    "Err.C, CHIP_ID 错误，芯片型号检查失败。",
    "Err.D",
    "Err.E",
    "Err.F, 烧录限制错误，超过烧录限制次数。",
};

// Operation-result texts by result code (Chinese only, in either window).
inline constexpr std::array<std::string_view, 10> g_strResultText = {
    "成功", "串口连接失败", "MCU连接失败", "擦除失败", "查空失败",
    "烧录失败", "校验失败", "读取失败", "失败", "设备不匹配",
};

// Power and reset modes of a Flash chip; index = power-mode code - 1.
inline constexpr std::array<std::string_view, 13> g_strPowerModeEn = {
    "POR, TQ/LINK 3.3V PoE",
    "POR, TQ/LINK 5.0V PoE",
    "POR, External 3.3V/5.0V PoE",
    "ERST HIGH LEV, LINK 3.3V PoE",
    "ERST HIGH LEV, LINK 5.0V PoE",
    "ERST HIGH LEV, External 3.3V/5.0V PoE",
    "ERST HIGH LEV, LINK PoE independent, Target Board 3.3V External PoE independent",
    "ERST HIGH LEV, LINK PoE independent, Target Board 5.0V External PoE independent",
    "ERST LOW LEV, LINK 3.3V PoE",
    "ERST LOW LEV, LINK 5.0V PoE",
    "ERST LOW LEV, External 3.3V/5.0V PoE",
    "ERST LOW LEV, LINK PoE independent, Target Board 3.3V External PoE independent",
    "ERST LOW LEV, LINK PoE independent, Target Board 5.0V External PoE independent",
};
inline constexpr std::array<std::string_view, 13> g_strPowerModeCn = {
    "上电复位，TQ/LINK 3.3V供电",
    "上电复位，TQ/LINK 5.0V供电",
    "上电复位，外部3.3V/5.0V供电",
    "外部高电平复位，LINK 3.3V供电",
    "外部高电平复位，LINK 5.0V供电",
    "外部高电平复位，外部3.3V/5.0V供电",
    "外部高电平复位，LINK 独立供电、目标板独立3.3V外部供电",
    "外部高电平复位，LINK 独立供电、目标板独立5.0V外部供电",
    "外部低电平复位，LINK 3.3V供电",
    "外部低电平复位，LINK 5.0V供电",
    "外部低电平复位，外部3.3V/5.0V供电",
    "外部低电平复位，LINK 独立供电、目标板独立3.3V外部供电",
    "外部低电平复位，LINK 独立供电、目标板独立5.0V外部供电",
};

// Communication line and baud rate of a Flash chip; index = line code - 2.
inline constexpr std::array<std::string_view, 6> g_strCommLineEn = {
    "DoubleLine 250000", "SingleLine 9600",  "SingleLine 19200",
    "SingleLine 38400",  "SingleLine 57600", "SingleLine 115200",
};
inline constexpr std::array<std::string_view, 6> g_strCommLineCn = {
    "双线 250000", "单线 9600", "单线 19200", "单线 38400", "单线 57600", "单线 115200",
};

// First-column captions of the main window's checksum list; each family
// names its table in its registration (burner_family_files.h).
inline constexpr std::array<std::string_view, 4> g_strArmChecksumItem = {"CODE CRC", "MCU CRC", "QPF CRC",
                                                                         "FLASH SIZE"};
inline constexpr std::array<std::string_view, 4> g_strFlashChecksumItem = {"CODE CRC", "MCU CRC", "QCF CRC",
                                                                           "FLASH SIZE"};
inline constexpr std::array<std::string_view, 4> g_strOtpChecksumItem = {"CODE CRC", "MCU CRC", "VX CRC",
                                                                         "FLASH SIZE"};
inline constexpr std::array<std::string_view, 4> g_strRiscvChecksumItem = {"CODE CRC", "MCU CRC", "QVF CRC",
                                                                           "FLASH SIZE"};

// RISC-V memory types by memory-type code, and each area's start address.
inline constexpr std::array<std::string_view, 3> g_strMemoryType = {"RAM", "FLASH", "OTP"};
inline constexpr std::array<std::string_view, 3> g_strRiscvAreaAddr = {"20000000", "10000000", "1f800000"};

// Flash read and erase/write protection options.
inline constexpr std::array<std::string_view, 4> g_strProtectOption = {"IAP_RP", "IAP_EWP", "ICP_RP",
                                                                       "ICP_EWP"};
inline constexpr std::array<std::string_view, 7> g_strProtectOptionEx = {
    "IAP_RP", "ICP_RP", "ICP_EWP", "EIAP_RP", "EIAP_EWP", "EICP_RP", "EICP_EWP",
};

// Key names of the ARM option-byte fields, by field number. Entries 38 and 40
// are the same key.
inline constexpr std::array<std::string_view, 43> g_strArmOptionByte = {
    "ReadProtection", "BORLevel0",     "BORLevel1",     "IWDG_STOP",           "IWDG_STDBY",
    "nBoot0",         "Check32",       "WWDG_SW",       "IWDG_ULP",            "nBoot1",
    "BOOT1",          "nSRAM_Parity",  "FZ_IWDG_STOP",  "nDBOOT",              "nBFB2",
    "SRAM2_RST",      "FZ_IWDG_STDBY", "nDBANK",        "nBOOT_SEL",           "SRAM2_PE",
    "PCROP_RDP",      "DB1M",          "DUALBANK",      "nRST_SHDW",           "nBoot0_SW_Cfg",
    "IRHEN",          "BOREN",         "nRST_STOP",     "nSWBOOT0",            "WDG_SW",
    "nRST_STDBY",     "VDDA_Monitor",  "SDADC12_VDD_Monitor", "NRST_MODE",     "SEC_SIZE",
    "SEC_SIZE2",      "BOOT_LOCK",     "BOOT_ADD0(H)",  "Boot from(H)",        "BOOT_ADD1(H)",
    "Boot from(H)",   "Data 0(H)",     "Data 1(H)",
};

// Series prefixes tried, in order, when a chip is found from the chip code of
// an OTP or MTP burn file; the last is empty.
inline constexpr std::array<std::string_view, 6> g_strChipSeries = {"VX", "VX18", "RW", "VX16", "VX15", ""};
// Brand word of each series, removed from a chip name to make the chip code.
inline constexpr std::array<std::string_view, 6> g_strChipSeriesBrand = {"VX", "VX", "RW", "VX", "VX", ""};

// Pin names of the tool-debugging dialog.
inline constexpr std::array<std::string_view, 6> g_strDebugPin = {"VDD", "VPP", "PGD/SDA",
                                                                  "PGC/SCK", "PCK", "TMS"};

// Communication modes; declared for completeness, no operation reads them.
inline constexpr std::array<std::string_view, 3> g_strCommMode = {"JTAG", "SWD", "SIG"};

// --- Lookups. Codes come from files and from the programmer, so each is
// range-checked; an unknown code has an empty text unless said otherwise.

// The programmer's error text for an OTP or MTP burn, the same in either
// language; a code of 16 or more has none (the caller logs string 79).
std::string_view BurnerErrorText(unsigned code);
std::string_view ResultText(unsigned code);
// Power-mode code 1 to 13, by language (2052 Chinese, else English).
std::string_view PowerModeText(unsigned code, int langId);
const std::array<std::string_view, 13>& PowerModeTexts(int langId);
// Line code 2 to 7.
std::string_view CommLineText(unsigned code, int langId);
const std::array<std::string_view, 6>& CommLineTexts(int langId);
// RISC-V memory-type code 0 to 2.
std::string_view MemoryTypeText(unsigned code);
std::string_view RiscvAreaAddrText(unsigned code);

// The chip code of an OTP or MTP burn file: the chip name with every
// occurrence of each brand word removed (empty words are skipped).
std::string RemoveBrandWords(std::string_view chipName);
// The catalogue chip of a burn file's chip code: each series prefix joined
// with the code is first sought as an exact catalogue name, then inside one;
// the catalogue name found is returned. Without a match the bare code is.
std::string FindChipByCode(std::string_view chipCode, const std::vector<std::string>& catalogueChips);

}  // namespace quenlor
