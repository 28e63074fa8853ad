// The frame's project settings: the settings sheet, the emulator ports found
// on the system and the option words the MTP chips derive.
#include <dlfcn.h>

#include <QString>
#include <algorithm>

#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "platform/qt/ui_thread.h"
#include "ide/shell/settings_sheet.h"
#include "platform/com_port.h"
#include "platform/file_io.h"
#include "platform/message_box_styles.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/ui_services.h"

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

void CMainFrame::RunOptionPlugin() {
    // Loaded by its absolute path for this one call; the current folder stays,
    // as a build may be running in it.
    const std::string pluginPath = joinPath(app_.installDir(), kOptionPluginFile);
    void* library = ::dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        uiServices().messageBox(this, "Load Ombrel.dll Fail!", kIdeCaption, MB_ICONWARNING);
        return;
    }
    const auto call = reinterpret_cast<OmbrelDlgFunction>(::dlsym(library, "OmbrelDlg"));
    if (!call) {
        uiServices().messageBox(this, "GetProcAddress(OmbrelDlg) fail!", kIdeCaption, MB_ICONWARNING);
        ::dlclose(library);
        return;
    }
    CDeviceInfo& device = project_->device;
    OptionWordBlock block;
    if (!FillOptionWordBlock(device, block)) {
        uiServices().messageBox(this, "Ombrel is out of range!", kIdeCaption, MB_ICONWARNING);
        ::dlclose(library);
        return;
    }
    const uint16_t countPassed = block.count;
    const int result = call(device.optionPluginFile().c_str(), &block);
    TakeOptionWordBlock(device, block, countPassed, result);
    ::dlclose(library);
}

// Asked by the download on the session's worker: the device is changed here.
void CMainFrame::DeriveMtpOptionBits() {
    callOnUiThread([&] { ide::DeriveMtpOptionBits(project_->device); });
}

}  // namespace quenlor::ide
