/*
 * Builds the wizard's first window and starts it from the exported entry points. RunQuilletDialog
 * sets the chip name and database path, then DoModal calls OnInitDialog, which loads the module
 * table and, only on success, lays out one button per table entry before the modal run. Buttons go
 * into the module or example group by each entry's flag, two per row, and both groups and the
 * window grow as rows complete. A click opens the parameter dialog that matches its entry and
 * passes it that table entry by reference.
 */
#include "codegen/quillet/quillet_dlg.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>
#include <cmath>

#include "codegen/quillet/module_loader.h"
#include "codegen/quillet/quillet_app.h"
#include "codegen/quillet/quillet_exports.h"
#include "codegen/quillet/set_parameter.h"
#include "codegen/quillet/set_project_parameter.h"
#include "codegen/quillet/sqlite_package.h"
#include "codegen/quillet/substitution.h"
#include "platform/paths.h"
#include "platform/qt/ui_services.h"
#include "platform/text_encoding.h"

namespace quenlor::quillet {

CQuilletApp theQuilletApp;

float GetDpiScale() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the layout uses factor 1.
    if (!screen) return 1.0f;
    return DpiScaleFor(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
}

std::string GetHostDir() {
    const std::string dir = executableDir();
    // An empty directory stays empty instead of becoming "/".
    return dir.empty() ? std::string() : dir + "/";
}

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

// Sizes come from dialog units: the window's 334 x 81 units become 501 x 132 pixels, each group's
// 156 x 67 units become 234 x 109, and the example group starts at x 251.
CQuilletDlg::CQuilletDlg(QWidget* parent)
    : QDialog(parent), m_buttonFont("Arial", 10), m_modules(std::make_unique<ModuleTable>()) {
    setObjectName(QString::number(kQuilletDialogId));
    setWindowTitle(QStringLiteral("功能选择"));
    setFixedSize(dialogUnits(0, 0, 334, 81).size());
    m_moduleGroup = new QGroupBox(QStringLiteral("功能模块"), this);
    m_moduleGroup->setObjectName(QString::number(kModuleGroupId));
    m_moduleGroup->setGeometry(dialogUnits(7, 7, 156, 67));
    m_exampleGroup = new QGroupBox(QStringLiteral("方案例程"), this);
    m_exampleGroup->setObjectName(QString::number(kExampleGroupId));
    m_exampleGroup->setGeometry(dialogUnits(167, 7, 156, 67));
}

CQuilletDlg::~CQuilletDlg() = default;

bool CQuilletDlg::OnInitDialog() {
    // Package errors appear in a message box owned by this dialog.
    CsqlitePackage db([this](const std::string& text) {
        uiServices().messageBox(this, qs(text), QStringLiteral("Quillet"), MB_OK);
    });
    LoadCounts counts;
    if (!LoadModuleTable(db, m_databasePath, *m_modules, counts)) return false;
    m_moduleCount = counts.functionModules;
    m_exampleCount = counts.exampleProjects;
    LayoutGroups();
    return true;
}

int CQuilletDlg::DoModal() {
    // A failed load ends the wizard with IDOK and never shows the window.
    if (!OnInitDialog()) return IDOK;
    return uiServices().runDialog(*this);
}

void CQuilletDlg::LayoutGroups() {
    const float factor = GetDpiScale();
    // Each group's own rectangle from its origin.
    WinRect r1{0, 0, m_moduleGroup->width(), m_moduleGroup->height()};
    WinRect r2{0, 0, m_exampleGroup->width(), m_exampleGroup->height()};
    const int r1Right = r1.right;
    r1.left += 5;
    r1.right += 5;
    r2.top = r1.top;
    r2.bottom = r1.bottom;
    // With the constructor's 234 x 109 groups, r1 becomes x 5..239 and y 0..109, and r2 spans x
    // 244..488, so it is 244 wide and sits 5 pixels right of r1.
    r2.left = r1Right + 10;
    r2.right = r2.right + r1Right + 20;
    // Without function modules the module group is hidden, the window is halved (501 to 250
    // pixels) and the example group takes the module group's place.
    if (m_moduleCount == 0) {
        m_moduleGroup->hide();
        setFixedSize(width() / 2, height());
        r2 = r1;
    }
    m_moduleGroup->setGeometry(r1.toQRect());
    m_exampleGroup->setGeometry(r2.toQRect());

    // The first button sits 10 pixels in and 18 pixels down, scaled by the DPI factor and
    // truncated (22 at 1.25); every button is 100 x 30.
    auto firstSlot = [factor](GroupSlots& g, const WinRect& r) {
        g.rect = r;
        g.slot.left = r.left + 10;
        g.slot.top = static_cast<int>(std::trunc(18 * factor + static_cast<float>(r.top)));
        g.slot.right = g.slot.left + 100;
        g.slot.bottom = g.slot.top + 30;
        g.firstLeft = g.slot.left;
    };
    firstSlot(m_r1, r1);
    firstSlot(m_r2, r2);

    // Stops at the first empty name; k keeps the entry's table position whichever group the button
    // joins.
    for (int k = 0; k < kModuleCount && !(*m_modules)[k].name.empty(); ++k) {
        const QuilletModule& entry = (*m_modules)[k];
        GroupSlots& group = entry.exampleFlag == 1 ? m_r2 : m_r1;
        GroupSlots& other = entry.exampleFlag == 1 ? m_r1 : m_r2;
        auto* button = new QPushButton(qs(entry.name), this);
        button->setObjectName(QString::number(kFirstEntryButtonId + k));
        button->setGeometry(group.slot.toQRect());
        button->setFont(m_buttonFont);
        // A focused module button then does not become the dialog's default button.
        button->setAutoDefault(false);
        button->show();
        const int id = kFirstEntryButtonId + k;
        // The ID is captured by value, and OnEntryButton turns it back into the table index.
        connect(button, &QPushButton::clicked, this, [this, id] { OnEntryButton(id); });
        m_buttons[k] = button;

        // Buttons step 120 pixels across; after two in a row the slot drops 50 pixels and returns
        // to firstLeft.
        group.slot.left += 120;
        group.slot.right = group.slot.left + 100;
        if (++group.rowPosition == 2) {
            group.slot.top += 50;
            group.slot.bottom = group.slot.top + 30;
            group.slot.left = group.firstLeft;
            group.slot.right = group.slot.left + 100;
            group.rowPosition = 0;
            ++group.completedRows;
            // Growth follows the group with more finished rows: two module buttons finish row 1 (1
            // > 0) and grow the window, but a later finished example row (1 > 1) does not.
            if (group.completedRows > other.completedRows) GrowGroups();
        }
    }
}

// Both groups grow by 25 pixels together with the window, so they keep equal heights whichever
// group filled a row.
void CQuilletDlg::GrowGroups() {
    m_r1.rect.bottom += 25;
    m_r2.rect.bottom += 25;
    setFixedSize(width(), height() + 25);
    m_moduleGroup->setGeometry(m_r1.rect.toQRect());
    m_exampleGroup->setGeometry(m_r2.rect.toQRect());
}

void CQuilletDlg::OnEntryButton(int id) {
    const int k = id - kFirstEntryButtonId;
    // IDs outside the table's range are ignored.
    if (k < 0 || k >= kModuleCount) return;
    QuilletModule& entry = (*m_modules)[k];
    std::unique_ptr<CSetParameter> dialog;
    // Example projects get the project dialog and other entries the function module dialog; the
    // dialog is destroyed when its modal run returns.
    if (entry.exampleFlag == 1) dialog = std::make_unique<CSetProjectParameter>(entry, m_chipName, this);
    else dialog = std::make_unique<CSetParameter>(entry, m_chipName, this);
    dialog->DoModal();
}

int RunQuilletDialog(const std::u16string& chipName, const std::u16string& databasePath) {
    // The active window, if there is one, becomes the owner.
    CQuilletDlg dialog(QApplication::activeWindow());
    dialog.m_chipName = utf16ToUtf8(chipName);
    dialog.m_databasePath = utf16ToUtf8(databasePath);
    // The run's result is discarded, so callers always get 1.
    dialog.DoModal();
    return 1;
}

}  // namespace quenlor::quillet

extern "C" {

int StartQuilletAs(const char16_t* chipName, const char16_t* databasePath) {
    // Null arguments become empty strings.
    return quenlor::quillet::RunQuilletDialog(chipName ? std::u16string(chipName) : std::u16string(),
                                              databasePath ? std::u16string(databasePath) : std::u16string());
}

int StartQuillet(std::u16string chipName, std::u16string databasePath) {
    return quenlor::quillet::RunQuilletDialog(chipName, databasePath);
}
}
