/*
 * Builds the new-project wizard from a QWizard and its pages. Each page writes its choice into the
 * main frame's open project in validatePage, as the user moves on, and skips the write when no
 * frame is there. The device, file and tool pages fill their controls only once, guarded by
 * initialized_, so a choice survives going Back. The finish page rebuilds its summary each time it
 * is shown, from what earlier pages wrote. CreateNewProjectWizard assembles the sheet that the
 * caller runs.
 */
#include "ide/shell/project_wizard.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "ide/shell/settings_sheet.h"
#include "platform/profile_store.h"
#include "platform/qt/ui_services.h"

namespace quenlor::ide {

namespace {

constexpr const char* kWizardCaption = "Project Wizard";

// Null when the application has no main frame; the pages then leave the project alone.
CProject* openProject(CIDEApp& app) {
    CMainFrame* frame = app.mainFrame();
    return frame ? &frame->project() : nullptr;
}

// Example: "/home/a" becomes "/home/a/", while "/home/a/" stays as it is.
QString withSlash(QString folder) {
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

}  // namespace

CWizardSheet::CWizardSheet(const QString& caption, QWidget* parent) : QWizard(parent) {
    setWindowTitle(caption);
    setWizardStyle(QWizard::ClassicStyle);
}

// Runs the sheet through the UI services and returns their result.
int CWizardSheet::DoModal() { return uiServices().runDialog(*this); }

CWizardWelcom::CWizardWelcom(QWidget* parent) : QWizardPage(parent) {
    setObjectName("144");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Welcome!", this));
    layout->addWidget(new QLabel("This wizard helps you create a new project.", this));
    layout->addStretch(1);
    layout->addWidget(new QLabel("To continue, click Next", this));
}

// ---------------------------------------------------------------------------
// Device

CWizardDevice::CWizardDevice(CIDEApp& app, QWidget* parent) : QWizardPage(parent), app_(app) {
    setObjectName("195");
    device_ = new QComboBox(this);
    device_->setObjectName("1001");
    auto* form = new QFormLayout;
    form->addRow("Device : ", device_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select a Device", this));
    layout->addLayout(form);
    layout->addStretch(1);
}

void CWizardDevice::initializePage() {
    if (initialized_) return;   // the choice stays when the user comes back
    initialized_ = true;
    const std::vector<std::string>& names = app_.deviceNames();
    device_->clear();
    for (const std::string& name : names) device_->addItem(QString::fromStdString(name));
    const CProject* project = openProject(app_);
    const int index = project ? FindDeviceIndex(names, project->device.deviceName) : -1;
    // The project's current device is preselected. A name not found falls back to the first entry,
    // and an empty list leaves no selection (-1).
    device_->setCurrentIndex(index >= 0 ? index : (names.empty() ? -1 : 0));
}

bool CWizardDevice::validatePage() {
    // A device that cannot be read leaves the project's device as it was.
    if (CProject* project = openProject(app_)) project->SetDevice(device_->currentText().toStdString());
    // Never blocks moving on to the next page.
    return true;
}

// ---------------------------------------------------------------------------
// File

CWizardFile::CWizardFile(CIDEApp& app, QWidget* parent) : QWizardPage(parent), app_(app) {
    setObjectName("194");
    name_ = new QLineEdit(this);
    name_->setObjectName("1010");
    locationEdit_ = new QLineEdit(this);
    locationEdit_->setObjectName("1046");
    browse_ = new QPushButton("...", this);
    browse_->setObjectName("1006");
    auto* locationRow = new QHBoxLayout;
    locationRow->addWidget(locationEdit_, 1);
    locationRow->addWidget(browse_);
    auto* form = new QFormLayout;
    form->addRow("Project Name:", name_);
    form->addRow("Location:", locationRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);

    // Typing the name rebuilds the location from m_strLocation: with "/home/a/" and name "p1" the
    // edit shows "/home/a/p1", with no trailing slash until validation.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& name) {
        locationEdit_->setText(m_strLocation + name);
    });
    connect(browse_, &QPushButton::clicked, this, &CWizardFile::OnBrowse);
}

void CWizardFile::initializePage() {
    if (initialized_) return;
    initialized_ = true;
    m_strLocation = withSlash(QString::fromStdString(
        app_.profile().getString(kWizardFileSection, kWizardFileKey, QDir::homePath().toStdString())));
    locationEdit_->setText(m_strLocation);
}

void CWizardFile::OnBrowse() {
    const auto folder = uiServices().existingFolder(this, QString(), m_strLocation);
    if (!folder || folder->isEmpty()) return;
    m_strLocation = withSlash(*folder);
    // The chosen folder plus the typed name: picking "/home/b" with name "p1" gives "/home/b/p1/".
    if (!name_->text().isEmpty()) m_strLocation += name_->text() + '/';
    locationEdit_->setText(m_strLocation);
}

bool CWizardFile::validatePage() {
    const QString name = name_->text();
    // The edit's text takes precedence over m_strLocation, so a location edited by hand is taken
    // as typed.
    m_strLocation = locationEdit_->text();
    if (name.isEmpty() || m_strLocation.isEmpty()) {
        uiServices().messageBox(this, "Please enter the project path or name!", kIdeCaption,
                                MB_OK | MB_ICONINFORMATION);
        return false;
    }
    m_strLocation = withSlash(m_strLocation);
    // The folder above the project's own is offered next time.
    QString base = m_strLocation;
    // Removes every occurrence of the name plus a slash: "/home/a/p1/" with name "p1" saves
    // "/home/a/".
    base.replace(name + '/', QString());
    app_.profile().writeString(kWizardFileSection, kWizardFileKey, base.toStdString());
    // One level only; a folder that is there already will do.
    QDir().mkdir(m_strLocation);
    if (CProject* project = openProject(app_))
        project->projectPath = (m_strLocation + name + QString::fromLatin1(kProjectExtension)).toStdString();
    return true;
}

// ---------------------------------------------------------------------------
// Tool

CWizardTool::CWizardTool(CIDEApp& app, QWidget* parent) : QWizardPage(parent), app_(app) {
    setObjectName("193");
    tool_ = new QComboBox(this);
    tool_->setObjectName("1004");
    auto* form = new QFormLayout;
    form->addRow("Active Tool", tool_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Select a language tool:", this));
    layout->addLayout(form);
    layout->addStretch(1);
}

void CWizardTool::initializePage() {
    if (initialized_) return;
    initialized_ = true;
    tool_->clear();
    // The item order sets the index passed to SetCLanguage: 0 for ASM, 1 for C.
    tool_->addItems({"ASM", "C"});
    tool_->setCurrentIndex(0);
}

bool CWizardTool::validatePage() {
    if (CProject* project = openProject(app_)) project->SetCLanguage(tool_->currentIndex());
    return true;
}

// ---------------------------------------------------------------------------
// Finish

CWizardFinish::CWizardFinish(CIDEApp& app, QWidget* parent) : QWizardPage(parent), app_(app) {
    setObjectName("192");
    auto* group = new QGroupBox("Project Parameters", this);
    summary_ = new QLabel(group);
    summary_->setObjectName("1005");
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(summary_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Click 'Finish' to Create Project with following parameters", this));
    layout->addWidget(group, 1);
    layout->addWidget(new QLabel("A new project will be created.", this));
}

// There is no initialized_ guard here, so the summary shows the device and path as they stand each
// time the page appears. With no project both fields are empty.
void CWizardFinish::initializePage() {
    const CProject* project = openProject(app_);
    const QString device = project ? QString::fromStdString(project->device.deviceName) : QString();
    const QString path = project ? QString::fromStdString(project->projectPath) : QString();
    summary_->setText(QString("Device:     %1\n\nToolsuite:  Tarvelon Assembler\n\nProjct:     %2\n\n").arg(device, path));
}

std::unique_ptr<CWizardSheet> CreateNewProjectWizard(CIDEApp& app, QWidget* parent) {
    auto sheet = std::make_unique<CWizardSheet>(kWizardCaption, parent);
    sheet->addPage(new CWizardWelcom);
    sheet->addPage(new CWizardDevice(app));
    sheet->addPage(new CWizardFinish(app));
    return sheet;
}

}  // namespace quenlor::ide
