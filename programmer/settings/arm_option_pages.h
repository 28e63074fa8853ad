#pragma once
// The ARM chip pages and the option-byte dialog. The fixed page and the
// dialog show one control per ArmOptionImage byte 0-42 and the write
// protection in bytes 43-46; the option-list page shows the device file's
// [OPTION%d] items over the 1 KB option data, with the protection in bytes
// 2 and 3. In every sector list one protection bit covers a group of rows:
// ticking or clearing one row of a group does the whole group.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "programmer/settings/settings_page.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace quenlor {

struct ArmOptionByteRequest;

// The sector list with its "Select all" and "Unselect all".
class ArmSectorList : public QObject {
public:
    // The sector group's controls, the same on every page that has one.
    enum : int {
        IDC_SECTOR_GROUP = 1135,
        IDC_SECTOR_LIST = 1139,
        IDC_UNSELECT_ALL = 1000,
        IDC_SELECT_ALL = 1001,
    };

    // `groupRows` rows per protection bit, `bits` bits in the image.
    ArmSectorList(QTableWidget* list, int groupRows, int bits);

    // Rows "PAGE%d", address, `size`, "NO Protectuon", unticked.
    void Fill(int rows, uint32_t rowBytes, const QString& size);
    // Ticks the groups whose bit is clear in `bytes` (a clear bit protects).
    void Load(const uint8_t* bytes);
    // Bit b of byte j: 1 when the group's first row is not ticked. Bits
    // whose group has no row keep their value.
    void Save(uint8_t* bytes) const;
    void SelectAll();
    void UnselectAll();
    bool Ticked(int row) const;
    int Rows() const;
    QTableWidget* List() const { return list_; }

private:
    void setGroup(int row, bool protect);
    void onChanged(int row);

    QTableWidget* list_;
    int groupRows_;
    int bits_;
    std::vector<bool> shown_;  // the ticks as the list last showed them
    bool guard_ = true;        // set while the list is filled or a group set
};

// The option controls of templates 195 and 137 over ArmOptionImage.
class ArmOptionControls : public QWidget {
    Q_OBJECT
public:
    // The template's controls: one per ArmOptionImage byte 0-42, in byte order, then the groups.
    enum : int {
        IDC_READ_PROTECTION = 1086,
        IDC_BOR_LEVEL0 = 1089,
        IDC_BOR_LEVEL1 = 1090,
        IDC_IWDG_STOP = 1092,
        IDC_IWDG_STDBY = 1100,
        IDC_NBOOT0 = 1109,
        IDC_CHECK32 = 1122,
        IDC_WWDG_SW = 1093,
        IDC_IWDG_ULP = 1101,
        IDC_NBOOT1 = 1110,
        IDC_BOOT1 = 1121,
        IDC_NSRAM_PARITY = 1094,
        IDC_FZ_IWDG_STOP = 1102,
        IDC_NDBOOT = 1111,
        IDC_NBFB2 = 1120,
        IDC_SRAM2_RST = 1095,
        IDC_FZ_IWDG_STDBY = 1103,
        IDC_NDBANK = 1112,
        IDC_NBOOT_SEL = 1119,
        IDC_SRAM2_PE = 1096,
        IDC_PCROP_RDP = 1104,
        IDC_DB1M = 1113,
        IDC_DUALBANK = 1118,
        IDC_NRST_SHDW = 1097,
        IDC_NBOOT0_SW_CFG = 1105,
        IDC_IRHEN = 1114,
        IDC_BOREN = 1117,
        IDC_NRST_STOP = 1098,
        IDC_NSWBOOT0 = 1106,
        IDC_WDG_SW = 1115,
        IDC_NRST_STDBY = 1099,
        IDC_VDDA_MONITOR = 1108,
        IDC_SDADC12_VDD_MONITOR = 1116,
        IDC_NRST_MODE = 1123,
        IDC_SEC_SIZE = 1137,
        IDC_SEC_SIZE2 = 1077,
        IDC_BOOT_LOCK = 1128,
        IDC_BOOT_ADD0 = 1138,
        IDC_BOOT_FROM0 = 1080,
        IDC_BOOT_ADD1 = 1079,
        IDC_BOOT_FROM1 = 1081,
        IDC_DATA0 = 1082,
        IDC_DATA1 = 1083,
        IDC_READ_GROUP = 1159,
        IDC_BOR_GROUP = 1088,
        IDC_USER_GROUP = 1091,
        IDC_NRST_MODE_LABEL = 1056,
        IDC_SECURITY_GROUP = 1125,
        IDC_BOOT_GROUP = 1065,
        IDC_DATA_GROUP = 1133,
    };

    explicit ArmOptionControls(QWidget* parent = nullptr);

    // Control i enabled by `enables[i]`, the ReadProtection choices.
    void InitControls(const uint8_t* enables);
    // `image` (47 bytes) into the controls; the protection only below
    // device type 2.
    void ImageToControls(const uint8_t* image, uint8_t deviceType);
    // Byte 0, the checks of bytes 3-32, bytes 41-42 and the protection
    // into `image`; the other bytes keep their values.
    void ControlsToImage(uint8_t* image) const;

    QWidget* Control(int index) const;
    ArmSectorList& Sectors() { return *sectors_; }

private:
    ArmSectorList* sectors_;
};

// Template 195: the chip page with RegionAlgorithmSelection 0.
class CArmMcuSettingDlg : public SettingsPage {
    Q_OBJECT
public:
    explicit CArmMcuSettingDlg(const SettingsContext& context, QWidget* parent = nullptr);

    const uint8_t* optionEnables = nullptr;
    uint8_t deviceType = 0;
    uint8_t* optionImage = nullptr;  // ArmOptionImage
    uint8_t writeProtectBlock = 0;
    int codeSize = 0;
    int sectorSize = 1024;

    virtual void OnInitDialog();
    bool validate() override { return true; }
    void commit() override;

    ArmOptionControls* Controls() const { return controls_; }

private:
    ArmOptionControls* controls_;
};

// One [OPTION%d] item of the device file, as the list page keeps it.
struct ArmOptionItem {
    int section = 0;  // the n of [OPTION%d]
    QString name;
    int addr = 0;
    int complement = 0;
    int bitStart = 0;
    int bitEnd = 0;
    bool enable = true;
    QStringList texts;
    std::vector<int> values;
    QComboBox* combo = nullptr;

    uint8_t Mask() const { return static_cast<uint8_t>((1u << (bitEnd - bitStart + 1)) - 1); }
};

// Items of a device file, at most 260; those whose byte lies outside the
// 1 KB option data or whose bit field leaves bits 0-7 are left out.
std::vector<ArmOptionItem> ReadArmOptionItems(const std::string& devicePath);

// Template 236: the chip page with RegionAlgorithmSelection 1.
class CArmMcuOptionSettingDlg : public SettingsPage {
    Q_OBJECT
public:
    enum : int {
        IDC_OPTION_GROUP = 1241,
        IDC_OPTION_LIST = 1242,
    };

    explicit CArmMcuOptionSettingDlg(const SettingsContext& context, QWidget* parent = nullptr);

    uint8_t* optionImage = nullptr;  // the 1 KB option data
    std::string devicePath;
    uint8_t writeProtectBlock = 0;
    int codeSize = 0;
    uint8_t deviceType = 0;
    int sectorSize = 1024;

    virtual void OnInitDialog();
    bool validate() override { return true; }
    // Each item's field from its combo, keeping every bit no item
    // describes; a combo without a choice keeps its field.
    void commit() override;

    QTableWidget* OptionList() const { return optionList_; }
    const std::vector<ArmOptionItem>& Items() const { return items_; }
    ArmSectorList& Sectors() { return *sectors_; }

private:
    QTableWidget* optionList_;
    ArmSectorList* sectors_;
    std::vector<ArmOptionItem> items_;
};

// Template 137: the option bytes just read from a chip.
class COptionByteDlg : public QDialog {
    Q_OBJECT
public:
    COptionByteDlg(ArmOptionByteRequest& request, const QFont& font, QWidget* parent = nullptr);

    // The register read-back into the image, through the burner's decoder.
    void DecodeRawOptionBytes(const uint8_t* raw);
    void OnInitDialog();
    // OK: the controls into the image, then close.
    void OnOK();

    ArmOptionControls* Controls() const { return controls_; }

private:
    ArmOptionByteRequest& request_;
    ArmOptionControls* controls_;
};

}  // namespace quenlor
