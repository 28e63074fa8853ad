#pragma once
// The parameter dialog of a function module: the module's items as labelled
// edit boxes and drop-down lists in group boxes, its bit-list items as a
// table of drop-down cells; OK fills the module's code template and writes
// example.txt.
#include <QDialog>
#include <QFont>
#include <QLineEdit>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codegen/quillet/dialog_geometry.h"
#include "codegen/quillet/module_table.h"
#include "codegen/quillet/substitution.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace quenlor::quillet {

inline constexpr int kSetParameterDialogId = 4001;
inline constexpr int kFlowChartButtonId = 4005;
inline constexpr int kGroupBoxId = 3230;
inline constexpr int kFirstEditId = 3050;
inline constexpr int kFirstListId = 3100;
inline constexpr int kBitListId = 3200;
inline constexpr int kAddRowId = 3201;
inline constexpr int kDelRowId = 3202;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// An edit box that refuses a typed character making its number greater than
// the maximum (0: no limit).
class CEidtPl : public QLineEdit {
public:
    explicit CEidtPl(QWidget* parent = nullptr) : QLineEdit(parent) {}
    int32_t m_maximum = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CSetParameter : public QDialog {
public:
    CSetParameter(QuilletModule& entry, std::string chipName, QWidget* parent = nullptr);
    ~CSetParameter() override;

    // InitTable, then the modal run through the UI services.
    int DoModal();
    bool OnInitDialog();

    // Index of the first group of that name.
    int FindGroup(const std::string& name) const;
    void OnFlowChart();

    virtual void InitTable();
    virtual void CopyToClipboard(const QString& text);
    virtual void GenerateCode();
    virtual void OnCancel();
    virtual void AddRow();
    virtual void DelRow();

    const SubstitutionList& substitutions() const { return m_substitutions; }
    int rowCount() const { return m_rowCount; }

protected:
    // The controls' current values, for collecting the substitution list.
    class ControlValues;
    // The substitution list from the controls as they are now.
    SubstitutionList CollectFromControls() const;

    QuilletModule& m_entry;
    std::string m_chipName;
    SubstitutionList m_substitutions;
    std::array<QLabel*, 2 * kRecordBound> m_labels{};
    std::array<QComboBox*, 2 * kRecordBound> m_lists{};
    std::array<CEidtPl*, 2 * kRecordBound> m_edits{};
    std::array<QStringList, kRecordBound> m_bitOptions;
    std::array<QString, kRecordBound> m_bitColumnNames;
    std::vector<int> m_bitItems;  // item index of each bit-list column
    QFont m_font;
    QTableWidget* m_bitList = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_del = nullptr;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_flowChart;
    int m_rowCount = 0;
    std::array<std::string, kRecordBound> m_groupNames;
    int m_groupCount = 0;
    std::array<QGroupBox*, kRecordBound> m_groups{};
    std::array<WinRect, kRecordBound> m_groupSlots{};
    std::array<uint8_t, kRecordBound> m_groupItemCounts{};

private:
    bool m_initialised = false;
};

}  // namespace quenlor::quillet
