/*
 * Builds the shared basic-settings page: four labelled combo boxes and two full-width checks on a
 * grid, then a group of three calibration checks, stacked above a stretch. Each control is tagged
 * with its template number through Numbered, and the combos, checks and calibration group are kept
 * in members that the accessors hand to the family pages. The page itself puts no choices in the
 * combos. Texts follow the thread's UI language, and the dialog font is applied last, once every
 * control exists.
 */
#include "programmer/settings/set_burner_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/language.h"
#include "programmer/settings/page_controls.h"

namespace quenlor {

namespace {

// Picks the Chinese or English literal for language `ui` through pickText and decodes it as UTF-8,
// which the Chinese literals need.
QString text(int ui, const char* chinese, const char* english) {
    return QString::fromUtf8(pickText(ui, chinese, english));
}

}  // namespace

// Passing true makes the page swallow Escape, Return and Enter, so those keys do not close the
// sheet.
CSetBurnerDlg::CSetBurnerDlg(const SettingsContext& context, QWidget* parent) : SettingsPage(context, true, parent) {
    setObjectName("184");
    // Read once, so every text on the page uses the same language.
    const int ui = threadUiLanguage();
    auto* basic = Numbered(new QGroupBox(text(ui, "基本设置", "Basic Setting"), this), IDC_BASIC_GROUP);
    auto* grid = new QGridLayout(basic);
    // Each row pairs a label with a combo and points at the member that receives the combo, so one
    // loop builds all four lines.
    struct Row {
        int labelId, comboId;
        const char *chinese, *english;
        QComboBox** combo;
    } rows[] = {
        {IDC_COMM_MODE_LABEL, IDC_COMM_MODE, "通讯方式：", "CommunicationMode:", &comm_},
        {IDC_POWER_SUPPLY_LABEL, IDC_POWER_SUPPLY, "复位、供电方式：", "Reset、Power_support:", &power_},
        {IDC_RESET_DURATION_LABEL, IDC_RESET_DURATION, "复位电平持续时间：", "Reset level duration:", &reset_},
        {IDC_ISP_BAUD_RATE_LABEL, IDC_ISP_BAUD_RATE, "ISP波特率：", "ISP baud rate:", &baud_},
    };
    // Counts grid rows. After the loop it is 4, so the two checks land on rows 4 and 5.
    int line = 0;
    for (const Row& r : rows) {
        grid->addWidget(Numbered(new QLabel(text(ui, r.chinese, r.english), basic), r.labelId), line, 0);
        *r.combo = Numbered(new QComboBox(basic), r.comboId);
        grid->addWidget(*r.combo, line, 1);
        // The Chinese template names the unit of the reset duration.
        if (r.comboId == IDC_RESET_DURATION && isChinese(ui))
            grid->addWidget(new QLabel(QStringLiteral("ms"), basic), line, 2);
        ++line;
    }
    run_ =
        Numbered(new QCheckBox(text(ui, "编程后上电运行", "power on after programming"), basic), IDC_RUN_AFTER_PROGRAM);
    offline_ =
        Numbered(new QCheckBox(text(ui, "脱机自动烧录", "automatic off-line burning"), basic), IDC_OFFLINE_BURNING);
    // Spanning three columns covers the label, the combo and the optional "ms" column.
    grid->addWidget(run_, line++, 0, 1, 3);
    grid->addWidget(offline_, line++, 0, 1, 3);

    // Kept in a member so a family page can hide the whole group, as the ARM sheet does.
    calibration_ = Numbered(new QGroupBox(text(ui, "校准设置", "Calibration setting"), this), IDC_CALIBRATION_GROUP);
    auto* checks = new QVBoxLayout(calibration_);
    vref_ = Numbered(new QCheckBox(text(ui, "Vref校准", "Vref Calibration"), calibration_), IDC_VREF_CALIBRATION);
    irc_ = Numbered(new QCheckBox(text(ui, "IRC校准", "IRC calibration"), calibration_), IDC_IRC_CALIBRATION);
    os_ = Numbered(new QCheckBox(text(ui, "OS", "OS calibration"), calibration_), IDC_OS_CALIBRATION);
    checks->addWidget(vref_);
    checks->addWidget(irc_);
    checks->addWidget(os_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(basic);
    layout->addWidget(calibration_);
    layout->addStretch();
    // Must come after every control is created, because it only reaches children that already
    // exist.
    ApplyDialogFont();
}

}  // namespace quenlor
