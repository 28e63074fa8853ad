#include "programmer/settings/set_burner_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/language.h"

namespace quenlor {

namespace {

QString text(int ui, const char* chinese, const char* english) {
    return QString::fromUtf8(pickText(ui, chinese, english));
}

template <typename W>
W* numbered(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

}  // namespace

CSetBurnerDlg::CSetBurnerDlg(const SettingsContext& context, QWidget* parent) : SettingsPage(context, true, parent) {
    setObjectName("184");
    const int ui = threadUiLanguage();
    auto* basic = numbered(new QGroupBox(text(ui, "基本设置", "Basic Setting"), this), 1198);
    auto* grid = new QGridLayout(basic);
    struct Row {
        int labelId, comboId;
        const char *chinese, *english;
        QComboBox** combo;
    } rows[] = {
        {1199, 1151, "通讯方式：", "CommunicationMode:", &comm_},
        {1200, 1152, "复位、供电方式：", "Reset、Power_support:", &power_},
        {1201, 1153, "复位电平持续时间：", "Reset level duration:", &reset_},
        {1202, 1154, "ISP波特率：", "ISP baud rate:", &baud_},
    };
    int line = 0;
    for (const Row& r : rows) {
        grid->addWidget(numbered(new QLabel(text(ui, r.chinese, r.english), basic), r.labelId), line, 0);
        *r.combo = numbered(new QComboBox(basic), r.comboId);
        grid->addWidget(*r.combo, line, 1);
        // The Chinese template names the unit of the reset duration.
        if (r.comboId == 1153 && isChinese(ui)) grid->addWidget(new QLabel(QStringLiteral("ms"), basic), line, 2);
        ++line;
    }
    run_ = numbered(new QCheckBox(text(ui, "编程后上电运行", "power on after programming"), basic), 1087);
    offline_ = numbered(new QCheckBox(text(ui, "脱机自动烧录", "automatic off-line burning"), basic), 1088);
    grid->addWidget(run_, line++, 0, 1, 3);
    grid->addWidget(offline_, line++, 0, 1, 3);

    calibration_ = numbered(new QGroupBox(text(ui, "校准设置", "Calibration setting"), this), 1186);
    auto* checks = new QVBoxLayout(calibration_);
    vref_ = numbered(new QCheckBox(text(ui, "Vref校准", "Vref Calibration"), calibration_), 1080);
    irc_ = numbered(new QCheckBox(text(ui, "IRC校准", "IRC calibration"), calibration_), 1081);
    os_ = numbered(new QCheckBox(text(ui, "OS", "OS calibration"), calibration_), 1082);
    checks->addWidget(vref_);
    checks->addWidget(irc_);
    checks->addWidget(os_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(basic);
    layout->addWidget(calibration_);
    layout->addStretch();
    ApplyDialogFont();
}

}  // namespace quenlor
