/*
 * Lays out the shared Burn Setting page: a group of numbered operation and switch checks, and an
 * erase list in its own group. The list's item changes and the EEPROM and OPTION clicks are routed
 * to virtual handlers. The base handlers do nothing; a family page overrides them, fills and reads
 * the controls, and finds checks by number through Check.
 */
#include "programmer/settings/program_setting_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "programmer/settings/page_controls.h"

namespace quenlor {

CProgramSettingDlg::CProgramSettingDlg(const SettingsContext& context, QWidget* parent)
    : SettingsPage(context, true, parent) {
    setObjectName("187");
    // The order of this table sets each check's grid position in the loop below.
    static constexpr ControlText kChecks[] = {
        {IDC_ERASE, "擦除", "Erase"},
        {IDC_BLANK, "查空", "Blank"},
        {IDC_PROGRAM, "烧录", "Program"},
        {IDC_VERIFY, "校验", "calibration"},
        {IDC_OPTION, "OPTION", "OPTION"},
        {IDC_EEPROM, "EEPROM", "EEPROM"},
        {IDC_RUN_AFTER_BURN, "烧录后上电运行", "Power on after burning"},
        {IDC_EMULATOR_RUN, "仿真器下载完成后自动运行", "The emulator runs automatically after downloading"},
        {IDC_OFFLINE_BURNING, "脱机自动烧录", "Automatic off-line burning"},
    };
    auto* burn = Numbered(new QGroupBox(TemplateText("烧录设置", "Burn Setting"), this), IDC_BURN_GROUP);
    auto* grid = new QGridLayout(burn);
    int n = 0;
    for (const ControlText& c : kChecks) {
        auto* check = Numbered(new QCheckBox(TemplateText(c), burn), c.id);
        // The four operations side by side, the switches one to a line.
        if (n < 5) grid->addWidget(check, 0, n);
        else grid->addWidget(check, n - 4, 0, 1, 5);
        ++n;
    }
    auto* erase = Numbered(new QGroupBox(TemplateText("擦除设置", "Erase Setting"), this), IDC_ERASE_GROUP);
    eraseList_ = Numbered(new QTableWidget(erase), IDC_ERASE_LIST);
    eraseList_->verticalHeader()->hide();
    // Check states can still be toggled, because item checkboxes do not go through edit triggers.
    eraseList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    eraseList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* eraseLayout = new QVBoxLayout(erase);
    eraseLayout->addWidget(eraseList_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(burn);
    // Stretch 1 gives the erase group the page's spare height.
    layout->addWidget(erase, 1);

    // itemChanged also fires when code fills or changes items, so overrides see their own writes
    // as well as the user's ticks.
    connect(eraseList_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        OnEraseListChanged(item->row());
    });
    // clicked is not emitted by setChecked, so filling the checks from code does not call these
    // handlers.
    connect(Check(IDC_EEPROM), &QCheckBox::clicked, this, [this] { OnEepromClicked(); });
    connect(Check(IDC_OPTION), &QCheckBox::clicked, this, [this] { OnOptionClicked(); });
    ApplyDialogFont();
}

// Returns null when no check with that number exists.
QCheckBox* CProgramSettingDlg::Check(int id) const { return FindNumbered<QCheckBox>(this, id); }

void CProgramSettingDlg::OnEraseListChanged(int) {}

void CProgramSettingDlg::OnEepromClicked() {}

void CProgramSettingDlg::OnOptionClicked() {}

}  // namespace quenlor
