/*
 * Draws combo-box list rows and the closed field itself rather than leaving them to the style. The
 * delegate fills each row with the highlight or base colour and draws its text 2 px in from each
 * side. The combo box installs that delegate and, in `paintEvent`, lets the style draw the frame
 * and arrow with the text blanked. It then overpaints the edit field with `FieldColor` and black
 * text.
 */
#include "programmer/settings/custom_combo_box.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace quenlor {

void CCustomComboDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    painter->save();
    const QPalette& palette = option.palette;
    // A row that only has keyboard focus is painted as selected too.
    const bool selected = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    painter->fillRect(option.rect, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
    // A row with an invalid index gets only its background.
    if (index.isValid()) {
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
    }
    painter->restore();
}

CCustomComboBox::CCustomComboBox(QWidget* parent) : QComboBox(parent) {
    // The delegate's parent is the combo box, so Qt deletes it together with the box.
    setItemDelegate(new CCustomComboDelegate(this));
}

void CCustomComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    // The drop-down arrow keeps the style's look; the field is ours.
    option.currentText.clear();
    // The style draws the frame and the arrow with an empty text, so nothing shows under the field
    // drawn next.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.fillRect(field, FieldColor());
    // With no current item (index -1) the field stays a blank grey rectangle.
    if (currentIndex() >= 0) {
        painter.setPen(Qt::black);
        painter.drawText(field.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         currentText());
    }
}

}  // namespace quenlor
