#pragma once
// The chip choice: the catalogue as a tree of family, series and chip; only a
// chip can be chosen. Its names are read only.
#include <QDialog>
#include <string>
#include <vector>

#include "programmer/core/settings_dialogs.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace quenlor {

class CMcuDlg : public QDialog {
    Q_OBJECT
public:
    // The template's controls.
    enum : int {
        IDC_CHIP_TREE = 1150,
        IDC_CHIP_NAME = 1076,
    };

    CMcuDlg(std::string currentChip, std::vector<ChipTreeFamily> catalog, int langId, QWidget* parent = nullptr);

    void OnInitDialog();
    QTreeWidget* Tree() const { return m_tree; }
    // After OK: the chosen chip.
    QString m_selectedName;

    void accept() override;

private:
    void OnTreeSelChanged();

    std::vector<ChipTreeFamily> m_catalog;
    std::string m_currentChip;
    int m_langId;
    QTreeWidget* m_tree;
    QLineEdit* m_edit;
};

}  // namespace quenlor
