/*
 * Builds, on first use, one table that pairs each menu and string id with an English and a Chinese
 * text, and hands every caller the same table.
 */
#include "resource_texts.h"

namespace quenlor {

const TextTable& programmerTexts() {
    // A function-local static is initialized once, even with concurrent first calls. In the menu
    // texts "&&" shows a single ampersand and "&A" marks A as the mnemonic.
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
        {IDS_SELECT_SPECIFIC_CHIP, "Please select a specific chip model", "请选择具体芯片型号"},
    };
    // The reference stays valid for the rest of the program.
    return table;
}

}  // namespace quenlor
