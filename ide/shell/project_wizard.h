#pragma once
// The new-project wizard and its pages. The pages read and write the frame's
// open project directly; the command that runs the wizard creates the project
// when it ends with Finish.
#include <QString>
#include <QWizard>
#include <QWizardPage>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quenlor::ide {

class CIDEApp;
class CProject;

// Profile value of the folder in which the last project folder was made.
inline constexpr const char* kWizardFileSection = "CWizardFile";
inline constexpr const char* kWizardFileKey = "SHBrowseForFolder";

// The wizard's buttons follow the order of its pages: the first page has no
// Back, the last one Finish in place of Next.
class CWizardSheet : public QWizard {
    Q_OBJECT
public:
    explicit CWizardSheet(const QString& caption, QWidget* parent = nullptr);
    // Runs the wizard modally; QDialog::Accepted when it ended with Finish.
    int DoModal();
};

class CWizardWelcom : public QWizardPage {
    Q_OBJECT
public:
    explicit CWizardWelcom(QWidget* parent = nullptr);
};

// The project's device, chosen from the installed devices.
class CWizardDevice : public QWizardPage {
    Q_OBJECT
public:
    explicit CWizardDevice(CIDEApp& app, QWidget* parent = nullptr);
    QComboBox* deviceCombo() const { return device_; }

    void initializePage() override;
    bool validatePage() override;

private:
    CIDEApp& app_;
    QComboBox* device_;
    bool initialized_ = false;
};

// The project's name and the folder made for it.
class CWizardFile : public QWizardPage {
    Q_OBJECT
public:
    explicit CWizardFile(CIDEApp& app, QWidget* parent = nullptr);
    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* locationEdit() const { return locationEdit_; }
    QPushButton* browseButton() const { return browse_; }
    const QString& location() const { return m_strLocation; }

    void initializePage() override;
    bool validatePage() override;

private:
    void OnBrowse();

    CIDEApp& app_;
    QString m_strLocation;
    QLineEdit* name_;
    QLineEdit* locationEdit_;
    QPushButton* browse_;
    bool initialized_ = false;
};

// The language tool: "ASM" or "C".
class CWizardTool : public QWizardPage {
    Q_OBJECT
public:
    explicit CWizardTool(CIDEApp& app, QWidget* parent = nullptr);
    QComboBox* toolCombo() const { return tool_; }

    void initializePage() override;
    bool validatePage() override;

private:
    CIDEApp& app_;
    QComboBox* tool_;
    bool initialized_ = false;
};

// The summary of what will be created.
class CWizardFinish : public QWizardPage {
    Q_OBJECT
public:
    explicit CWizardFinish(CIDEApp& app, QWidget* parent = nullptr);
    QLabel* summary() const { return summary_; }

    void initializePage() override;

private:
    CIDEApp& app_;
    QLabel* summary_;
};

// The sheet of the New Project command: Welcome, Device, Finish.
std::unique_ptr<CWizardSheet> CreateNewProjectWizard(CIDEApp& app, QWidget* parent = nullptr);

}  // namespace quenlor::ide
