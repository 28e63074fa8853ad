#pragma once
// The RISC-V settings sheet. It keeps its settings in the ARM record and
// reuses the ARM pages: the basic page adds the UART line and the start-up
// address, the burn page the memory area, the burn-file list, the
// enciphering value, the erase range and the boot-loader choice. The
// "Chip Setting" tab has no page.
#include <QString>
#include <cstdint>
#include <vector>

#include "programmer/settings/arm_pages.h"
#include "programmer/settings/set_burner.h"

class QLineEdit;
class QRadioButton;

namespace quenlor {

struct RsicvSheetRequest;
struct RsicvBurnFile;
class CCustomComboBox;
class CUIDListCtrl;

class CRsicvSetBurnerDlg : public CArmSetBurnerDlg {
    Q_OBJECT
public:
    // Controls the page adds to the basic page's.
    enum : int {
        IDC_STARTUP_LABEL = 1251,
        IDC_STARTUP_ADDRESS = 1250,
    };

    explicit CRsicvSetBurnerDlg(const SettingsContext& context, QWidget* parent = nullptr);

    ArmChipConfig* chipConfig = nullptr;

    void OnInitDialog() override;
    // `runAfterProgram` from its check, the start-up address into bytes 95-98.
    void commit() override;

    QLineEdit* StartupAddress() const { return startup_; }

private:
    QLineEdit* startup_;
};

using CRsicvSeniorSettingDlg = CArmSeniorSettingDlg;

class CRsicvProgramSettingDlg : public CArmProgramSettingDlg {
    Q_OBJECT
public:
    // Controls the page adds to the burn page's.
    enum : int {
        IDC_AREA_RAM = 1241,  // the area radios, in area order
        IDC_AREA_FLASH = 1242,
        IDC_AREA_OTP = 1243,
        IDC_ENCRYPT = 1248,
        IDC_ENCRYPT_WORD = 1249,
        IDC_BURN_ADDRESS = 1247,
        IDC_LOADER = 1256,
        IDC_ADD_FILE = 1253,
        IDC_CLEAR_FILES = 1255,
        IDC_FILE_LIST = 1254,
        IDC_ERASE_START = 1245,
        IDC_ERASE_BLOCKS = 1246,
    };

    explicit CRsicvProgramSettingDlg(const SettingsContext& context, QWidget* parent = nullptr);

    std::vector<RsicvBurnFile>* burnFiles = nullptr;
    uint8_t memoryArea = 0;  // 0 RAM, 1 FLASH, 2 OTP; what the sheet writes to byte 23
    bool flashValid = false;
    bool otpValid = false;
    bool ramValid = false;

    void OnInitDialog() override;
    // The ticked area's start address into the burn address; the list emptied.
    void OnAreaClicked(int area);
    // One "bin" file from the file dialog, at the ticked area's start.
    void OnAddBurnFile();
    void OnClearBurnFiles();
    // Refuses an erase block count above 65535.
    bool validate() override;
    void commit() override;

    QRadioButton* AreaRadio(int area) const;
    QLineEdit* Edit(int id) const;
    CCustomComboBox* LoaderCombo() const { return loader_; }
    CUIDListCtrl* BurnFileList() const { return files_; }

private:
    void appendFile(const QString& path, const QString& address);

    CCustomComboBox* loader_;
    CUIDListCtrl* files_;
};

class CRsicvSetBurner : public CSetBurner {
    Q_OBJECT
public:
    CRsicvSetBurner(RsicvSheetRequest& request, const SettingsContext& context);

    void OnInitDialog();

    CRsicvSetBurnerDlg* BasicPage() const;
    CRsicvProgramSettingDlg* ProgramPage() const;

protected:
    // Byte 38 from the basic page's run check, byte 50 bit 7 from its
    // off-line check, byte 23 the burn page's area.
    void CommitSheet() override;

private:
    RsicvSheetRequest& request_;
};

// Makes RunSheet(kBurnerRsicv, ...) show CRsicvSetBurner.
void registerRsicvSheet();

}  // namespace quenlor
