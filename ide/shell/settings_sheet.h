#pragma once
// The IDE's tab sheet and its pages: project settings (device, port and power,
// chip passwords) and the property page of a file or project. The frame fills
// the pages through their setters before the sheet runs and reads them after;
// only the Device page talks to the frame while the sheet is open.
#include <QDialog>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace quenlor::ide {

class CIDEApp;

// A page of CSettingsSheet. Its controls are filled the first time it is
// shown, as a page is created only when its tab is first chosen.
class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyPage(const QString& caption, QWidget* parent = nullptr);
    const QString& caption() const { return caption_; }
    bool IsInitialized() const { return initialized_; }
    // On OK, for pages that were shown; false keeps the sheet open on the page.
    virtual bool OnApply() { return true; }

protected:
    virtual void OnInitDialog() {}
    void showEvent(QShowEvent* event) override;

private:
    QString caption_;
    bool initialized_ = false;
};

class CSettingsSheet : public QDialog {
    Q_OBJECT
public:
    // `selectPage`: the page shown first.
    CSettingsSheet(const QString& caption, QWidget* parent = nullptr, int selectPage = 0);

    // The sheet takes ownership.
    void AddPage(CPropertyPage* page);
    CPropertyPage* Page(int index) const;
    int PageCount() const;
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Runs the sheet modally; QDialog::Accepted on OK.
    int DoModal();

    void accept() override;

private:
    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    int startPage_;
};

// Index of the last name equal to `name` ignoring case; -1 when none is.
int FindDeviceIndex(const std::vector<std::string>& names, const std::string& name);

// "Device": the project's device, announced to the frame at every change of
// the selection, the option plug-in and the library text.
class CPageProject : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPageProject(CIDEApp& app, QWidget* parent = nullptr);

    void SetDeviceName(const std::string& name) { m_strDevice = name; }
    const std::string& DeviceName() const { return m_strDevice; }
    void SetLibrary(const QString& text);
    QString Library() const;

    QComboBox* deviceCombo() const { return device_; }
    QPushButton* optionButton() const { return option_; }
    QLineEdit* libraryEdit() const { return library_; }

protected:
    void OnInitDialog() override;

private:
    void OnSelChangeDevice(int index);

    CIDEApp& app_;
    std::string m_strDevice;
    QComboBox* device_;
    QPushButton* option_;
    QLineEdit* library_;
};

// The emulator port number that stands for the USB HID emulator.
inline constexpr int kUsbEmulatorPort = 9999;

// "PORT&POWER": the emulator port among the detected ones, and the power supply.
class CPagePortPower : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPagePortPower(QWidget* parent = nullptr);

    // `port`: 0 the driver device, n COM n, 9999 the USB HID emulator;
    // `ports`: the detected ports in the order found.
    void SetPort(int port, std::vector<uint32_t> ports);
    int GetPort() const { return m_nPort; }
    // 0 "VEXT", 1 "ICE 3.3V", 2 "ICE 5.0V".
    void SetPower(int index) { m_nPower = index; }
    int GetPower() const { return m_nPower; }

    QComboBox* portCombo() const { return port_; }
    QComboBox* powerCombo() const { return power_; }

protected:
    void OnInitDialog() override;

private:
    int m_nPort = 0;
    int m_nPower = 0;
    std::vector<uint32_t> ports_;
    QComboBox* port_;
    QComboBox* power_;
};

// True for an empty text and for hexadecimal digits, optionally after "0x".
bool IsValidPasswordText(const QString& text);
// The digits of a valid password text, without the "0x".
QString PasswordDigits(const QString& text);

// "Password": the chip's old and new password, four hexadecimal characters each.
class CPagePassword : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPagePassword(QWidget* parent = nullptr);

    void SetOldPassword(const QString& text) { m_strOld = text; }
    void SetNewPassword(const QString& text) { m_strNew = text; }
    // After OK: the digits, without a "0x".
    const QString& OldPassword() const { return m_strOld; }
    const QString& NewPassword() const { return m_strNew; }

    QLineEdit* oldEdit() const { return old_; }
    QLineEdit* newEdit() const { return new_; }

    bool OnApply() override;

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the message and puts the focus back when the edit's text is bad.
    bool CheckEdit(QLineEdit* edit);

    QString m_strOld;
    QString m_strNew;
    QLineEdit* old_;
    QLineEdit* new_;
    bool checking_ = false;
};

// "General": the name and the time of last change of a file or the project.
class CDlgProperty : public CPropertyPage {
    Q_OBJECT
public:
    explicit CDlgProperty(QWidget* parent = nullptr);

    void SetFileName(const QString& text) { m_strFileName = text; }
    void SetLastModified(const QString& text) { m_strModified = text; }

    QLineEdit* fileNameEdit() const { return fileName_; }
    QLabel* modifiedText() const { return modified_; }

protected:
    void OnInitDialog() override;

private:
    QString m_strFileName;
    QString m_strModified;
    QLineEdit* fileName_;
    QLabel* modified_;
};

}  // namespace quenlor::ide
