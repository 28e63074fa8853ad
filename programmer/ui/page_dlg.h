#pragma once
// The pages of the chip's code area that a loaded file may fill: one check
// box per 1 KB page (or per 4 KB with row unit 4) and a first row that stands
// for all pages.
#include <QDialog>
#include <array>
#include <cstdint>

class QTreeWidget;
class QTreeWidgetItem;

namespace quenlor {

class CPageDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr size_t kMaxPages = 128;

    explicit CPageDlg(QWidget* parent = nullptr);

    // Set before OnInitDialog.
    uint32_t m_rowUnit = 1;
    int m_allPages = 0;
    std::array<int, kMaxPages> m_pageStates{};
    QString m_title;
    uint32_t m_codeSize = 0;
    int m_langId = 2052;
    // The caller's own limit on the rows (its flag count).
    size_t m_maxRows = kMaxPages;

    void OnInitDialog();
    // Page rows: (code size / 1024) / row unit, at most the limits above.
    size_t PageRows() const;
    QTreeWidget* List() const { return m_list; }

    void accept() override;

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void setChecked(int row, bool checked);
    bool isChecked(int row) const;

    QTreeWidget* m_list;
    bool m_ready = false;
    bool m_guard = false;
};

}  // namespace quenlor
