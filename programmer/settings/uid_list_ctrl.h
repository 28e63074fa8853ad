#pragma once
// A report list whose cells the user edits in place: a click on a cell's text
// opens a frameless editor (10000) over it; the text goes into the cell when
// the editor loses the focus, when the list scrolls, or when the owner asks
// (EndEdit). The list only collects text; its owner checks the rows.
#include <QTableWidget>

class QLineEdit;

namespace quenlor {

class CUIDListCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CUIDListCtrl(QWidget* parent = nullptr);
    ~CUIDListCtrl() override;

    // The owner's request: the open edit goes into its cell. 1, or 0 while
    // no editor was ever opened. An owner ends the edit before it reads or
    // deletes rows.
    int EndEdit();

    // Null until the first click on a cell.
    QLineEdit* Editor() const { return editBox_; }
    // The cell being edited; -1 when none.
    int EditRow() const { return editRow_; }
    int EditColumn() const { return editColumn_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnClick(const QPoint& pos);
    void OnEditChange();
    // Hides the editor and writes its text into the cell, once: the cell is
    // forgotten, so no later commit writes an old text into a row.
    void commit();
    // The rows go: the editor closes without writing.
    void forget();

    QLineEdit* editBox_ = nullptr;
    int editRow_ = -1;
    int editColumn_ = -1;
    bool committing_ = false;
};

}  // namespace quenlor
