/*
 * Runs a modal tab sheet whose pages fill their controls only on first show and report back only
 * on OK. AddPage hands each page to the tab widget. The sheet's accept asks every page that was
 * shown to apply its controls, and stays open on the first page that refuses. The Device page
 * forwards each choice to the main frame at once. The other pages keep their values in members
 * that the setters fill before DoModal and the getters read after it.
 */
#include "ide/shell/settings_sheet.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "platform/qt/ui_services.h"
#include "platform/string_util.h"

namespace quenlor::ide {

namespace {

constexpr int kPasswordLength = 4;

QLabel* label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

}  // namespace

// ---------------------------------------------------------------------------
// Sheet

CPropertyPage::CPropertyPage(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {}

// The base handler runs first so the widget is fully shown before OnInitDialog fills its controls.
void CPropertyPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag makes OnInitDialog run once per page, so switching tabs back and forth does not
    // refill controls and lose what the user typed.
    if (initialized_) return;
    initialized_ = true;
    OnInitDialog();
}

// `selectPage` is only stored here; AddPage selects that tab when the page with that index is
// added.
CSettingsSheet::CSettingsSheet(const QString& caption, QWidget* parent, int selectPage)
    : QDialog(parent), startPage_(selectPage) {
    setWindowTitle(caption);
    tabs_ = new QTabWidget(this);
    auto* buttons = new QDialogButtonBox(this);
    // English texts whatever the desktop's language.
    ok_ = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    ok_->setDefault(true);
    // Wired to this class's accept override rather than QDialog::accept, so OK goes through the
    // pages' OnApply first.
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
}

void CSettingsSheet::AddPage(CPropertyPage* page) {
    const int index = tabs_->addTab(page, page->caption());
    // When `startPage_` is past the last page, no call here changes the tab, and the first page
    // added stays current.
    if (index == startPage_) tabs_->setCurrentIndex(index);
}

// qobject_cast yields null for an index out of range or for a tab that is no CPropertyPage; accept
// skips such entries.
CPropertyPage* CSettingsSheet::Page(int index) const { return qobject_cast<CPropertyPage*>(tabs_->widget(index)); }

int CSettingsSheet::PageCount() const { return tabs_->count(); }

int CSettingsSheet::DoModal() { return uiServices().runDialog(*this); }

void CSettingsSheet::accept() {
    // Pages are asked in tab order. The first whose OnApply returns false is brought to the front,
    // and the dialog is not closed.
    for (int i = 0; i < PageCount(); ++i) {
        CPropertyPage* page = Page(i);
        // A page that was never shown still holds the values given through its setters, because
        // its controls were never filled and there is nothing to take back from them.
        if (!page || !page->IsInitialized()) continue;
        if (!page->OnApply()) {
            tabs_->setCurrentIndex(i);
            return;
        }
    }
    QDialog::accept();
}

int FindDeviceIndex(const std::vector<std::string>& names, const std::string& name) {
    // Every match overwrites `found`, so with {"A1", "a1"} and "A1" the result is 1, not 0.
    int found = -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (equalsIgnoreCase(names[i], name)) found = static_cast<int>(i);
    return found;
}

// ---------------------------------------------------------------------------
// Device page

CPageProject::CPageProject(CIDEApp& app, QWidget* parent) : CPropertyPage("Device", parent), app_(app) {
    setObjectName("140");
    device_ = new QComboBox(this);
    device_->setObjectName("1001");
    option_ = new QPushButton("OPTION", this);
    option_->setObjectName("1048");
    library_ = new QLineEdit(this);
    library_->setObjectName("1050");

    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(device_, 1);
    deviceRow->addWidget(option_);
    auto* form = new QFormLayout;
    form->addRow(deviceRow);
    form->addRow("Library : ", library_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);

    // Only the user's choices count, not the filling of the list.
    connect(device_, &QComboBox::activated, this, &CPageProject::OnSelChangeDevice);
    connect(option_, &QPushButton::clicked, this, [this] {
        if (CMainFrame* frame = app_.mainFrame()) frame->OnOptionPlugin();
    });
}

void CPageProject::SetLibrary(const QString& text) { library_->setText(text); }

QString CPageProject::Library() const { return library_->text(); }

// Refills the list from the application's installed devices each time the page is first shown,
// then selects the stored device; an unknown or empty name gives index -1, which leaves the combo
// with no selection.
void CPageProject::OnInitDialog() {
    const std::vector<std::string>& names = app_.deviceNames();
    device_->clear();
    for (const std::string& name : names) device_->addItem(QString::fromStdString(name));
    device_->setCurrentIndex(FindDeviceIndex(names, m_strDevice));
}

void CPageProject::OnSelChangeDevice(int index) {
    // A negative index carries no item, so the stored device is left as it was.
    if (index < 0) return;
    m_strDevice = device_->itemText(index).toStdString();
    // The frame switches the project's device at once, before OK or Cancel.
    const std::string chosen = m_strDevice;
    if (CMainFrame* frame = app_.mainFrame()) frame->OnDeviceChanged(chosen);
}

// ---------------------------------------------------------------------------
// Port and power page

CPagePortPower::CPagePortPower(QWidget* parent) : CPropertyPage("PORT&&POWER", parent) {
    setObjectName("175");
    port_ = new QComboBox(this);
    port_->setObjectName("1040");
    power_ = new QComboBox(this);
    power_->setObjectName("1043");
    auto* form = new QFormLayout;
    form->addRow("Port:", port_);
    form->addRow("Power:", power_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);

    // Combo position 0 is "USB", which maps to port 0. Position n maps to `ports_[n-1]`, because
    // OnInitDialog adds one item per detected port after "USB". A position past the list leaves
    // the port unchanged.
    connect(port_, &QComboBox::activated, this, [this](int position) {
        if (position <= 0) {
            m_nPort = 0;
        } else if (static_cast<size_t>(position) <= ports_.size()) {
            m_nPort = static_cast<int>(ports_[static_cast<size_t>(position - 1)]);
        }
    });
    connect(power_, &QComboBox::activated, this, [this](int position) { m_nPower = position; });
}

// Takes the detected ports by value and moves them in; OnInitDialog builds the combo from them
// later.
void CPagePortPower::SetPort(int port, std::vector<uint32_t> ports) {
    m_nPort = port;
    ports_ = std::move(ports);
}

void CPagePortPower::OnInitDialog() {
    port_->clear();
    port_->addItem("USB");
    port_->setCurrentIndex(0);
    for (size_t i = 0; i < ports_.size(); ++i) {
        const uint32_t p = ports_[i];
        // With ports {3, 9999} the items are "USB", "COM3", "TZ-debugger", and a stored port of
        // 9999 selects position 2.
        port_->addItem(p == kUsbEmulatorPort ? QString("TZ-debugger") : QString("COM%1").arg(static_cast<int>(p)));
        if (p == static_cast<uint32_t>(m_nPort)) port_->setCurrentIndex(static_cast<int>(i) + 1);
    }
    // A stored port that was not detected gives way to the first detected one.
    if (m_nPort != 0 && !ports_.empty() && port_->currentIndex() == 0) {
        port_->setCurrentIndex(1);
        m_nPort = static_cast<int>(ports_.front());
    }

    power_->clear();
    power_->addItems({"VEXT", "ICE 3.3V", "ICE 5.0V"});
    // A stored power outside the three items leaves the combo with no selection, while `m_nPower`
    // keeps its value until the user picks one.
    power_->setCurrentIndex(m_nPower >= 0 && m_nPower < power_->count() ? m_nPower : -1);
}

// ---------------------------------------------------------------------------
// Password page

bool IsValidPasswordText(const QString& text) {
    // Upper-casing first lets one range test accept both "a"-"f" and "A"-"F", and lets one compare
    // match both "0x" and "0X".
    const std::string upper = toUpperAscii(text.toStdString());
    size_t start = 0;
    // "0x1A2f" starts the check after the prefix and passes, "12G" fails on 'G', and "0x" alone
    // passes because no digits remain to test.
    if (upper.size() >= 2 && upper.compare(0, 2, "0X") == 0) start = 2;
    for (size_t i = start; i < upper.size(); ++i) {
        const char c = upper[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

QString PasswordDigits(const QString& text) {
    // Used only after IsValidPasswordText has passed, so what remains is hexadecimal digits or
    // empty.
    if (text.size() >= 2 && text.startsWith("0x", Qt::CaseInsensitive)) return text.mid(2);
    return text;
}

CPagePassword::CPagePassword(QWidget* parent) : CPropertyPage("Password", parent) {
    setObjectName("201");
    old_ = new QLineEdit(this);
    old_->setObjectName("1051");
    new_ = new QLineEdit(this);
    new_->setObjectName("1052");
    auto* form = new QFormLayout;
    form->addRow("old Password:", old_);
    form->addRow("new Password:", new_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    // The page watches both edits' focus events itself, so a check can run when the user leaves
    // either edit.
    old_->installEventFilter(this);
    new_->installEventFilter(this);
}

void CPagePassword::OnInitDialog() {
    // The four-character limit counts a "0x" prefix too, so "0x1A" leaves room for two digits.
    old_->setMaxLength(kPasswordLength);
    new_->setMaxLength(kPasswordLength);
    old_->setText(m_strOld);
    new_->setText(m_strNew);
}

bool CPagePassword::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && (watched == old_ || watched == new_)) {
        // Leaving the window (another application, a menu, a message box) is
        // not leaving the edit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // After the focus has moved, so that it can be given back.
            auto* edit = static_cast<QLineEdit*>(watched);
            // Queued so CheckEdit runs once the focus change has completed; calling setFocus
            // inside the focus-out handler would be undone by the move still in progress.
            QMetaObject::invokeMethod(this, [this, edit] { CheckEdit(edit); }, Qt::QueuedConnection);
        }
    }
    return CPropertyPage::eventFilter(watched, event);
}

bool CPagePassword::CheckEdit(QLineEdit* edit) {
    // While the message box is open a queued check can still run; the flag lets it pass so only
    // one message shows at a time.
    if (checking_) return true;
    if (IsValidPasswordText(edit->text())) return true;
    checking_ = true;
    uiServices().messageBox(this, QStringLiteral("密码格式有误，请确认"), kIdeCaption, MB_OK);
    // Gives the focus back to the bad edit so the user corrects it before moving on.
    edit->setFocus(Qt::OtherFocusReason);
    checking_ = false;
    return false;
}

bool CPagePassword::OnApply() {
    // The old edit is checked first and short-circuits, so with both edits bad the user sees a
    // single message, for the old one.
    if (!CheckEdit(old_) || !CheckEdit(new_)) return false;
    // The chip takes hexadecimal digits only.
    m_strOld = PasswordDigits(old_->text());
    m_strNew = PasswordDigits(new_->text());
    return true;
}

// ---------------------------------------------------------------------------
// File property page

CDlgProperty::CDlgProperty(QWidget* parent) : CPropertyPage("General", parent) {
    setObjectName("191");
    fileName_ = new QLineEdit(this);
    fileName_->setObjectName("1078");
    // The name can be shown but not edited; nothing reads it back from the control.
    fileName_->setReadOnly(true);
    modified_ = new QLabel(this);
    modified_->setObjectName("1079");
    auto* form = new QFormLayout;
    form->addRow(label("File Name: ", this), fileName_);
    form->addRow(label("Last Modified: ", this), modified_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
}

void CDlgProperty::OnInitDialog() {
    fileName_->setText(m_strFileName);
    modified_->setText(m_strModified);
}

}  // namespace quenlor::ide
