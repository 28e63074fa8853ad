#pragma once
// The drop-down list of option values: a selected item on the highlight
// colour, any other item on the list's background, and the closed box as a
// light grey field with black text.
#include <QComboBox>
#include <QStyledItemDelegate>

namespace quenlor {

class CCustomComboDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CCustomComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CCustomComboBox(QWidget* parent = nullptr);

    static QColor FieldColor() { return QColor(245, 245, 245); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quenlor
