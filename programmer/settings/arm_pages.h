#pragma once
// The pages the ARM sheet shares with the RISC-V sheet: basic, advanced,
// burn and restriction. They read ArmChipConfig when the sheet shows them
// and write it only from commit().
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "programmer/settings/limit_setting_dlg.h"
#include "programmer/settings/program_setting_dlg.h"
#include "programmer/settings/senior_setting_dlg.h"
#include "programmer/settings/set_burner_dlg.h"

namespace quenlor {

struct ArmChipConfig;

// The basic page: SWD only, the supply, and the run-after-programming check
// with the LINK probe or the off-line check with the TQ programmer.
class CArmSetBurnerDlg : public CSetBurnerDlg {
    Q_OBJECT
public:
    using CSetBurnerDlg::CSetBurnerDlg;

    virtual void OnInitDialog();
    bool validate() override { return true; }
    // `vddIndex` from the supply combo; the sheet writes the record.
    void commit() override;
};

// The basic page's inputs from the record, before its OnInitDialog: the
// supply, byte 50 bit 7 the off-line check, byte 38 the run check.
void LoadArmBasicPage(CArmSetBurnerDlg& page, const ArmChipConfig& config, int langId, bool link);
// The off-line and run checks back into bytes 50 and 38; bit 2 of byte 38
// is the programmer's own and stays.
void StoreArmBasicChecks(ArmChipConfig& config, bool offline, bool run);

// The advanced page: only the rolling code, an SN of 16 hex digits (byte 68
// the most significant) and a signed step.
class CArmSeniorSettingDlg : public CSeniorSettingDlg {
    Q_OBJECT
public:
    using CSeniorSettingDlg::CSeniorSettingDlg;

    ArmChipConfig* chipConfig = nullptr;

    void OnInitDialog() override;
    void OnEnableRollCodeClicked() override;
    bool validate() override;
    void commit() override;
};

// The burn page: erase, program and option steps, and the erase list: row 0
// the whole chip, then one row per 1 KB page. Only pages whose selection
// byte lies in the record's erase area (bytes 150 to 283) get a row.
class CArmProgramSettingDlg : public CProgramSettingDlg {
    Q_OBJECT
public:
    using CProgramSettingDlg::CProgramSettingDlg;

    ArmChipConfig* chipConfig = nullptr;

    virtual void OnInitDialog();
    void OnEraseListChanged(int row) override;
    bool validate() override { return true; }
    void commit() override;

    // The page rows shown (row 0 not counted) and the selection bytes saved.
    int PageRows() const;
    int EraseBytes() const;

private:
    bool ticked(int row) const;
    void setTicked(int row, bool on);
};

// The restriction page: the 3-byte burn-file password, the chip burn limit,
// the download limit and up to 100 bound U_IDs.
class CArmLimitSettingDlg : public CLimitSettingDlg {
    Q_OBJECT
public:
    using CLimitSettingDlg::CLimitSettingDlg;

    ArmChipConfig* chipConfig = nullptr;

    void OnInitDialog() override;
    // Refuses a U_ID row that is neither empty nor twelve hex pairs.
    bool validate() override;
    void commit() override;

private:
    std::vector<std::array<uint8_t, 12>> ids_;  // what validate() accepted
};

}  // namespace quenlor
