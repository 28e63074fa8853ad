// The frame's project settings: the settings sheet, the emulator ports found
// on the system and the option words the MTP chips derive.
#include <QString>
#include <algorithm>

#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "ide/shell/settings_sheet.h"
#include "platform/com_port.h"
#include "platform/profile_store.h"

namespace quenlor::ide {

namespace {

// The chip takes four hexadecimal digits, whatever was typed.
std::string PadPassword(const QString& text) {
    std::string digits = text.toStdString();
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

}  // namespace

std::vector<uint32_t> CollectEmulatorPorts(const std::vector<SerialPortInfo>& serialPorts, size_t emulators) {
    std::vector<uint32_t> ports;
    for (const SerialPortInfo& info : serialPorts) {
        if (info.usbVendorId != kBridgeVendorId || info.usbProductId != kBridgeProductId) continue;
        if (const auto number = comPortNumber(info.name)) ports.push_back(static_cast<uint32_t>(*number));
    }
    if (emulators > 0) ports.push_back(kUsbEmulatorPort);
    return ports;
}

void CMainFrame::OnSettings() {
    CSettingsSheet sheet("Project Settings", this);
    auto* devicePage = new CPageProject(app_);
    auto* portPage = new CPagePortPower;
    CPagePassword* passwordPage = nullptr;
    sheet.AddPage(devicePage);
    sheet.AddPage(portPage);
    if (project_->device.hasPassword) {
        passwordPage = new CPagePassword;
        sheet.AddPage(passwordPage);
        passwordPage->SetNewPassword(QString::fromStdString(project_->device.newPassword));
        passwordPage->SetOldPassword(QString::fromStdString(project_->device.oldPassword));
    }
    devicePage->SetDeviceName(project_->device.deviceName);
    devicePage->SetLibrary(QString::fromStdString(project_->library));

    m_nPort = DetectPorts() > 0 ? app_.profile().getInt("Settings", "UsbCom", 0) : 0;
    portPage->SetPort(m_nPort, m_ports);
    portPage->SetPower(project_->powerSupply);

    if (sheet.DoModal() != QDialog::Accepted) return;

    m_nPort = portPage->GetPort();
    app_.profile().writeInt("Settings", "UsbCom", m_nPort);
    project_->powerSupply = portPage->GetPower();
    project_->library = devicePage->Library().toStdString();
    ReloadSfrWindow();
    SetupMemoryWindows();
    ResetStackWindow();
    UpdateStatus();
    // The device may have changed while the sheet was open.
    if (passwordPage && project_->device.hasPassword) {
        OnOldPassword(PadPassword(passwordPage->OldPassword()));
        OnNewPassword(PadPassword(passwordPage->NewPassword()));
    }
}

int CMainFrame::DetectPorts() {
    // The emulator link first: a simulated emulator brings its COM port with it.
    const size_t emulators = portListers_.emulators ? portListers_.emulators() : 0;
    const std::vector<SerialPortInfo> serial =
        portListers_.serialPorts ? portListers_.serialPorts() : std::vector<SerialPortInfo>{};
    m_ports = CollectEmulatorPorts(serial, emulators);
    return static_cast<int>(m_ports.size());
}

bool CMainFrame::OnDeviceChange() {
    if (!project_->isOpen) return true;
    if (DetectPorts() > 0) {
        if (std::find(m_ports.begin(), m_ports.end(), static_cast<uint32_t>(m_nPort)) == m_ports.end()) {
            m_nPort = static_cast<int>(m_ports.front());
            app_.profile().writeInt("Settings", "UsbCom", m_nPort);
        }
    } else {
        m_nPort = 0;
        app_.profile().writeInt("Settings", "UsbCom", m_nPort);
    }
    UpdateStatus();
    return true;
}

void CMainFrame::DeriveMtpOptionBits() { ide::DeriveMtpOptionBits(project_->device); }

}  // namespace quenlor::ide
