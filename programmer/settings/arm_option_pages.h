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

// The sector list 1139 with its "Select all" (1001) and "Unselect all" (1000).
class ArmSectorList : public QObject {
public:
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
