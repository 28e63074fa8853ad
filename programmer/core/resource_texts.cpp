/*
 * Holds the programmer's texts as one table of rows, each giving an id, its English text and its
 * Chinese text, and builds final strings from them. programmerText looks a row up in the chosen
 * language and fills its "%s" slots in order with plain arguments. operationEndLine appends a
 * verdict word to an operation name. Some rows carry other markers such as "%04X" and "%u", and
 * programmerText leaves those in place.
 */
#include "programmer/core/resource_texts.h"

namespace quenlor {

// The table is a function-local static, so it is built on the first call and initialised only once
// even when threads call together, as the language guarantees. Every later call returns the same
// object. Popup ids, string-table ids and window command ids sit side by side, keyed only by their
// integer value.
const TextTable& programmerTexts() {
    // Several English operation texts end in a space ("Erase ", "Program ", "Start ") while their
    // Chinese texts do not. operationEndLine adds a space only when one is missing, so "Erase "
    // ends as "Erase End" with a single space.
    static const TextTable table{
        {POPUP_FILE, "File", "文件"},
        {POPUP_MODE, "Mode", "模式"},
        {POPUP_BURNING_MODE, "Burning mode", "烧录模式"},
        {POPUP_ONLINE_OPERATE, "Online Operate", "在线操作"},
        {POPUP_EDIT, "Edit", "编辑"},
        {POPUP_MCU, "MCU", "芯片"},
        {POPUP_DEVICE, "Device", "设备"},
        {POPUP_FIRMWARE, "Firmware", "固件"},
        {POPUP_LANGUAGE, "Language", "语言（Language）"},
        {POPUP_HELP, "Help", "帮助"},
        {ID_OPEN_FILE, "Open File", "打开文件"},
        {ID_SAVE_FILE, "Save File", "保存文件"},
        {ID_MODE_RND, "R&&D Mode", "研发模式"},
        {ID_MODE_ISP, "ISP Mode", "ISP模式"},
        {ID_MODE_PRODUCTION, "Production Mode", "量产模式"},
        {ID_MODE_SERVICE, "Service Mode", "维修模式"},
        {ID_AUTO_MASS_MODE, "Enter Production Mode after load the engineering file", "加载工程文件后自动进入量产模式"},
        {ID_ERASE, "Erase", "擦除"},
        {ID_BLANK, "Blank", "查空"},
        {ID_PROGRAM, "Program", "烧录"},
        {ID_VERIFY, "Verify", "校验"},
        {ID_OPTION_BYTES, "OPTION BYTES", "OPTION BYTES"},
        {ID_RESET_CONFIG, "Reset Config", "恢复默认设置"},
        {ID_EDIT_CODE, "Edit CODE", "编辑CODE"},
        {ID_EDIT_EEPROM, "Edit EEPROM", "编辑EEPROM"},
        {ID_OFFLINE_ISP_FIRMWARE, "Offline Program ISP Firmware", "脱机烧录ISP固件"},
        {ID_CLEAR_PASSWORD, "Clear Password", "清除密码"},
        {ID_CLEAR_ISP, "Clear ISP", "清除ISP"},
        {ID_GET_DEVICE_UID, "Get Device U_ID", "查询设备U_ID"},
        {ID_QUALITY, "Quality", "良率获取"},
        {ID_UPDATE_FIRMWARE, "Update Firmware", "更新固件"},
        {ID_LANGUAGE_CHINESE, "Chinese (Simplified)", "简体中文"},
        {ID_LANGUAGE_ENGLISH, "English", "English"},
        {ID_PIN_ASSIGNMENT, "Pin Assignment", "脚位图"},
        {ID_VIEW_HELP, "View Help", "查看帮助文档"},
        {ID_APP_ABOUT, "About", "关于"},
        {IDS_ABOUTBOX, "About Programmer(&A)...", "关于 Programmer(&A)..."},
        {IDS_OP_SUCCESS, "Success", "成功"},
        {IDS_CONNECT_CHIP_FAILED,
         "Failed to connect the chip! Please check the password,external reset and chip model.",
         "芯片连接失败！请检查密码是否正确、外部复位是否有效、芯片型号是否匹配。"},
        {IDS_CONNECT_NAMED_CHIP_FAILED, "Failed to connect chip %s!", "连接芯片%s失败！"},
        {IDS_CODE_EXCEEDS_ROM, "Code size is 0x%04X, exceed the rom size!", "代码大小为0x%04X，超过芯片实际ROM大小！"},
        {IDS_WRITE_INFO_FAILED, "Failed to write the program information!", "写烧录信息失败！"},
        {IDS_READ_INFO_FAILED, "Failed to read the program information!", "读烧录信息失败！"},
        {IDS_VERIFY_INFO_FAILED, "Failed to verify the program information!", "校验烧录信息失败！"},
        {IDS_WRITE_EEPROM_FAILED, "Failed to write the EEPROM!", "写EEPROM失败！"},
        {IDS_READ_EEPROM_FAILED, "Failed to read the EEPROM!", "读EEPROM失败！"},
        {IDS_VERIFY_EEPROM_FAILED, "Failed to verify the EEPROM!", "校验EEPROM失败！"},
        {IDS_VERIFY_OPTION_FAILED, "Failed to verify OPTION!", "校验OPTION失败！"},
        {IDS_VERIFY_CODE_FAILED, "Failed to verify CODE!", "校验CODE失败！"},
        {IDS_WRITE_OPTION_FAILED, "Failed to write OPTION!", "写OPTION失败！"},
        {IDS_CONNECT_CHIP_CHECK, "Failed to connect chip! Please check whether the chip is connected properly.",
         "芯片连接失败！请检查芯片是否连接正常。"},
        {IDS_OPTION_DOWNLOADED, "OPTION was successfully downloaded.", "OPTION 下载成功。"},
        {IDS_READ_OPTION_FAILED, "Failed to read OPTION!", "读OPTION失败！"},
        {IDS_WRITE_CODE_FAILED, "Failed to write CODE!", "写CODE失败！"},
        {IDS_READ_CODE_FAILED, "Failed to read CODE!", "读CODE失败！"},
        {IDS_OPEN_FILE_FAILED, "Failed to open the program file!", "打开烧录文件失败！"},
        {IDS_BURN_FILE_CHIP_UNSUPPORTED, "This burn file does not support this chip: %s", "此烧录文件不支持该芯片型号：%s"},
        {IDS_PASSWORD_WRONG, "Password is wrong!", "密码错误！"},
        {IDS_FILE_FORMAT_INCORRECT, "The file format is incorrect", "此文件格式不正确"},
        {IDS_TAB_BASIC, "Basic Setting", "基本设置"},
        {IDS_TAB_ADVANCED, "Advanced Setting", "高级设置"},
        {IDS_TAB_BURN, "Burn Setting", "烧录设置"},
        {IDS_TAB_CHIP, "Chip Setting", "芯片设置"},
        {IDS_TAB_RESTRICTION, "Burn Restriction", "烧录限制"},
        {IDS_OPERATION_NOT_BUILT, "This operation is not available yet", "此操作尚未实现"},
        {IDS_SELECT_SPECIFIC_CHIP, "Please select a specific chip model", "请选择具体芯片型号"},
        {IDS_CONNECT_PROGRAMMER_FAILED, "Failed to connect the progarmmer device!", "烧录设备连接失败！"},
        {IDS_CONNECT_EMULATOR_FAILED, "Failed to connect the emulator!", "仿真器连接失败！"},
        {IDS_READY, "Ready", "就绪"},
        {IDS_PANE_FAMILY, "FLASH", "FLASH"},
        {IDS_PANE_LINK, "SWD", "SWD"},
        {IDS_PANE_POWER, "5.0V", "5.0V"},
        {IDS_NO_REGION_SELECTED, "No region was selected for data import", "未选择任何一块区域进行数据导入"},
        {IDS_BURNER_NOT_BUILT, "The %s burner is not built yet: this chip cannot be programmed",
         "%s 烧录器尚未实现：无法烧录此芯片"},
        {IDS_NO_CHIP, "The chip catalogue (DEV/Mcu.ini) lists no chip", "芯片目录（DEV/Mcu.ini）中没有芯片"},
        {IDS_NO_BURNER, "No burner: every operation is disabled", "没有烧录器：所有操作已禁用"},
        {IDS_FIRMWARE_EMPTY, "The firmware file is empty: nothing was erased", "固件文件为空：未擦除任何内容"},
        {IDS_SAVE_NEEDS_PASSWORD, "Production mode: saving needs the project password",
         "量产模式：保存文件需要输入工程密码"},
        {IDS_MENU_PROGRAM_VERIFY, "Program && Verify", "烧录校验"},
        {IDS_MENU_AUTO, "Auto", "自动"},
        {IDS_MENU_OTP_TEST, "OTP TEST", "OTP TEST"},
        {IDS_OP_ERASE, "Erase ", "擦除"},
        {IDS_OP_BLANK, "Blank ", "查空"},
        {IDS_OP_PROGRAM, "Program ", "烧录"},
        {IDS_OP_VERIFY, "Verify ", "校验"},
        {IDS_OP_AUTO, "Automatic operation", "自动操作"},
        {IDS_OP_READ, "Read", "读取"},
        {IDS_OP_READ_OPTION, "Read OPTION ", "读OPTION"},
        {IDS_OP_START, "Start ", "开始"},
        {IDS_TOOL_DEBUGGING, "Tool debugging", "工具调试"},
        {IDS_FIRMWARE_TOO_LARGE, "The firmware size exceeds the upper limit", "固件大小超出上限"},
        {IDS_FIRMWARE_UPDATE_START, "Start updating the firmware, the current BOOTLOADER version:",
         "开始更新固件，当前BOOTLOADER版本："},
        {IDS_FIRMWARE_WAIT_RESET, "Wait for the device to reset", "等待设备复位"},
        {IDS_DEVICE_RESET_OK, "The device is reset successfully", "设备复位成功"},
        {IDS_DEVICE_RESET_FAILED, "The device reset failed", "设备复位失败"},
        {IDS_SIZE_TOO_LARGE, "The size %s is larger than the read buffer (%u bytes)",
         "大小 %s 超过读取缓冲区（%u 字节）"},
        {IDS_BURNER_CREATE_FAILED, "The %s burner could not be created", "无法创建 %s 烧录器"},
        {IDS_CONFIG_FILE_MISSING, "The configuration file does not exist", "配置文件不存在"},
        {IDS_SIMULATED_TITLE, "Simulated programmer", "模拟烧录器"},
        {IDS_NEW_VERSION_PROMPT,
         "  Current Version:          %s\n  Latest    Version:          %s\n\nDo you want to download the latest "
         "version from the web?",
         "  当前版本:            %s\n  官网版本:            %s\n\n是否去官网下载最新版本软件？"},
        {IDS_DOWNLOAD_PAGE_OPEN_FAILED, "Cannot open the download page: %s", "无法打开下载页面：%s"},
        {IDS_DIALOG_NOT_BUILT, "%s: not available yet", "%s：尚未实现"},
        {IDS_SETTINGS_DIALOGS_MISSING, "The settings dialogs are not available yet", "设置对话框尚未实现"},
        {IDS_DOCUMENT_NOT_FOUND, "%s not found", "未找到 %s"},
        {IDS_DOCUMENT_NOT_OPENED, "%s could not be opened: no program to show it", "无法打开 %s：没有可显示它的程序"},
        {IDS_CHECK_PROGRAMMER,
         "No programmer found. Check the USB cable, the udev rule of the README (Real hardware), or start with "
         "QUENLOR_SIMULATE=1 to use the simulated programmer.",
         "未找到烧录器。请检查 USB 线和 README（Real hardware）中的 udev 规则，或以 QUENLOR_SIMULATE=1 启动以使用模拟烧录器。"},
        {IDS_FIRMWARE_NOT_FOUND, "Firmware image not found: %s", "未找到固件文件：%s"},
        {IDS_DEVICE_FILE_UNREADABLE, "The device file of %s cannot be read (%s): every operation stays disabled",
         "无法读取 %s 的器件文件（%s）：所有操作已禁用"},
        {IDS_PROGRAMMER_UID_NO_REPLY, "The programmer did not answer the U_ID request", "烧录器没有回应 U_ID 请求"},
        {IDS_SAVE_OK, "Saved ", "保存成功"},
        {IDS_SAVE_FAILED, "Failed to save the file ", "保存文件失败"},
        {IDS_SIMULATED_NOTE, "Simulated programmer (QUENLOR_SIMULATE=1): no hardware is used",
         "模拟烧录器（QUENLOR_SIMULATE=1）：不使用任何硬件"},
        {IDS_IMAGE_EXCEEDS_ROM,
         "The image holds data up to 0x%s, beyond the ROM (0x%s bytes): only the ROM part was loaded",
         "文件数据直到 0x%s，超出 ROM（0x%s 字节）：只加载了 ROM 范围内的数据"},
    };
    // The reference stays valid until static destruction, so callers may keep it rather than look
    // the table up again.
    return table;
}

// A text with no "%s" comes back unchanged, and with no args the loop does nothing.
std::string programmerText(int id, int langId, std::initializer_list<std::string_view> args) {
    // The lookup result is a local copy, so the replacements below never touch the shared table.
    std::string text = programmerTexts().text(id, langId);
    size_t from = 0;
    // Each argument is used once, in the order given.
    for (std::string_view arg : args) {
        const size_t at = text.find("%s", from);
        // Extra arguments are dropped once no "%s" is left, and with too few arguments the
        // remaining "%s" stay in the text. For example, IDS_SIZE_TOO_LARGE with the single
        // argument "0x200" yields "The size 0x200 is larger than the read buffer (%u bytes)".
        if (at == std::string::npos) break;
        // Only the two placeholder characters are replaced, so an argument of any length fits, the
        // empty one included.
        text.replace(at, 2, arg);
        // The search resumes after the inserted argument, so a "%s" inside an argument is never
        // replaced. For example, "A %s %s" with args "%s" and "B" gives "A %s B".
        from = at + arg.size();
    }
    return text;
}

// The name is used as given: the language alone decides both the spacing and the verdict word.
std::string operationEndLine(const std::string& name, bool ok, int langId) {
    std::string line = name;
    // In English only, a space goes between name and verdict unless the name already ends in one:
    // "Read" gives "Read End" and "Erase " gives "Erase End". An empty name gets no space and
    // yields just "End" or "Failed".
    if (!isChinese(langId) && !line.empty() && line.back() != ' ') line += ' ';
    // Chinese joins the verdict directly: "擦除" gives "擦除完成" or "擦除失败".
    return line + (ok ? pickText(langId, "完成", "End") : pickText(langId, "失败", "Failed"));
}

}  // namespace quenlor
