#pragma once
// The wizard's first dialog: one button per function module and per example
// project of the chip, in two groups.
#include <QDialog>
#include <QFont>
#include <array>
#include <memory>
#include <string>

#include "codegen/quillet/dialog_geometry.h"
#include "codegen/quillet/module_table.h"

class QGroupBox;
class QPushButton;

namespace quenlor::quillet {

inline constexpr int kQuilletDialogId = 3000;
inline constexpr int kModuleGroupId = 4003;
inline constexpr int kExampleGroupId = 4004;
inline constexpr int kFirstEntryButtonId = 3000;

class CQuilletDlg : public QDialog {
public:
    explicit CQuilletDlg(QWidget* parent = nullptr);
    ~CQuilletDlg() override;

    std::string m_chipName;      // UTF-8, as the caller passed it
    std::string m_databasePath;

    // Loads the module table and lays out the buttons; false when the
    // database could not be read, and the dialog then ends at once.
    bool OnInitDialog();
    // OnInitDialog, then the modal run through the UI services.
    int DoModal();

    const ModuleTable& modules() const { return *m_modules; }
    int functionModuleCount() const { return m_moduleCount; }
    int exampleProjectCount() const { return m_exampleCount; }

protected:
    virtual void OnEntryButton(int id);

private:
    struct GroupSlots {
        WinRect rect;       // the group's rectangle
        WinRect slot;       // where its next button goes
        int firstLeft = 0;
        int rowPosition = 0;
        int completedRows = 0;
    };
    void LayoutGroups();
    void GrowGroups();

    QGroupBox* m_moduleGroup;
    QGroupBox* m_exampleGroup;
    std::array<QPushButton*, kModuleCount> m_buttons{};
    QFont m_buttonFont;
    std::unique_ptr<ModuleTable> m_modules;
    int m_moduleCount = 0;
    int m_exampleCount = 0;
    GroupSlots m_r1, m_r2;
};

}  // namespace quenlor::quillet
