/*
 * Builds the service-mode tool-debugging dialog with its texts in Chinese or English chosen by
 * langId. It has a programmer group holding the pin and power combo boxes and a send button,
 * followed by workbench and barcode-scanner groups with no controls. Each control's object name is
 * its numeric IDC_ value, so it can be found by name. The combo boxes stay empty until
 * OnInitDialog fills them.
 */
#include "programmer/settings/tool_debugging_dlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/language.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

CToolDebuggingDlg::CToolDebuggingDlg(int langId, QWidget* parent) : QDialog(parent) {
    setObjectName("221");
    // pickText picks one of the two literals by langId; the result is read as UTF-8 because the
    // Chinese texts are not Latin-1.
    const auto text = [langId](const char* chinese, const char* english) {
        return QString::fromUtf8(pickText(langId, chinese, english));
    };
    setWindowTitle(text("工具调试", "Tool Debugging"));
    auto* programmer = new QGroupBox(text("烧录器/仿真器", "Programmer/Emulator"), this);
    pins_ = new QComboBox(programmer);
    pins_->setObjectName(QString::number(IDC_PINS));
    power_ = new QComboBox(programmer);
    power_->setObjectName(QString::number(IDC_POWER));
    auto* send = new QPushButton(text("发送", "send"), programmer);
    send->setObjectName(QString::number(IDC_SEND));
    // Without this the button could become the dialog's default button and be pressed by Enter.
    send->setAutoDefault(false);
    auto* form = new QFormLayout(programmer);
    form->addRow(text("烧录脚：", "Pin of burn:"), pins_);
    form->addRow(text("上下电：", "Power on and off:"), power_);
    form->addRow(send);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(programmer);
    layout->addWidget(new QGroupBox(text("机台", "Workbench"), this));
    layout->addWidget(new QGroupBox(text("扫码枪", "Barcode scanner"), this));
}

void CToolDebuggingDlg::OnInitDialog() {
    // Clearing first lets OnInitDialog run more than once without piling up duplicate entries.
    pins_->clear();
    // The length is passed explicitly because a string_view need not end in a null character.
    for (std::string_view pin : g_strDebugPin) pins_->addItem(QString::fromUtf8(pin.data(), qsizetype(pin.size())));
    power_->clear();
    power_->addItems({QStringLiteral("ON"), QStringLiteral("OFF")});
    pins_->setCurrentIndex(0);
    power_->setCurrentIndex(0);
}

}  // namespace quenlor
