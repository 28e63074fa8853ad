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
    static constexpr ControlText kChecks[] = {
        {1080, "擦除", "Erase"},
        {1081, "查空", "Blank"},
        {1082, "烧录", "Program"},
        {1083, "校验", "calibration"},
        {1160, "OPTION", "OPTION"},
        {1085, "EEPROM", "EEPROM"},
        {1086, "烧录后上电运行", "Power on after burning"},
        {1237, "仿真器下载完成后自动运行", "The emulator runs automatically after downloading"},
        {1084, "脱机自动烧录", "Automatic off-line burning"},
    };
    auto* burn = Numbered(new QGroupBox(TemplateText("烧录设置", "Burn Setting"), this), 1196);
    auto* grid = new QGridLayout(burn);
    int n = 0;
    for (const ControlText& c : kChecks) {
        auto* check = Numbered(new QCheckBox(TemplateText(c), burn), c.id);
        // The four operations side by side, the switches one to a line.
        if (n < 5) grid->addWidget(check, 0, n);
        else grid->addWidget(check, n - 4, 0, 1, 5);
        ++n;
    }
    auto* erase = Numbered(new QGroupBox(TemplateText("擦除设置", "Erase Setting"), this), 1043);
    eraseList_ = Numbered(new QTableWidget(erase), 1022);
    eraseList_->verticalHeader()->hide();
    eraseList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    eraseList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* eraseLayout = new QVBoxLayout(erase);
    eraseLayout->addWidget(eraseList_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(burn);
    layout->addWidget(erase, 1);

    connect(eraseList_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        OnEraseListChanged(item->row());
    });
    connect(Check(1085), &QCheckBox::clicked, this, [this] { OnEepromClicked(); });
    connect(Check(1160), &QCheckBox::clicked, this, [this] { OnOptionClicked(); });
    ApplyDialogFont();
}

QCheckBox* CProgramSettingDlg::Check(int id) const { return findChild<QCheckBox*>(QString::number(id)); }

void CProgramSettingDlg::OnEraseListChanged(int) {}

void CProgramSettingDlg::OnEepromClicked() {}

void CProgramSettingDlg::OnOptionClicked() {}

}  // namespace quenlor
