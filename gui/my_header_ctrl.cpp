/*
 * Draws and sizes header sections. paintSection draws the style's section background, sunken for
 * the section pressed with the left button, then the model's header text elided on one line and
 * placed by its alignment; the press and release handlers track that section. With fitting on,
 * Autofit hands the current widths and the parent's free width to autofitWidths and resizes only
 * the sections that changed.
 */
#include "gui/my_header_ctrl.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

#include "gui/list_layout.h"

namespace {

// Models keep an item's format either as flags or as a plain int.
Qt::Alignment alignmentOf(const QVariant& v) {
    // Alignment stored as the flags type is read as such; any other value is read as an int.
    if (v.metaType() == QMetaType::fromType<Qt::Alignment>()) return v.value<Qt::Alignment>();
    return Qt::Alignment(v.toInt());
}

}  // namespace

CMyHeaderCtrl::CMyHeaderCtrl(QWidget* parent, Qt::Orientation orientation) : QHeaderView(orientation, parent) {
    setSectionsClickable(true);
}

CMyHeaderCtrl::~CMyHeaderCtrl() = default;

QList<QIcon>* CMyHeaderCtrl::SetImageList(QList<QIcon>* images) {
    // Returns the previous list; the header keeps only the pointer.
    return std::exchange(m_pImageList, images);
}

void CMyHeaderCtrl::SetAutofit(bool autofit) {
    m_bAutofit = autofit;
    Autofit();
}

void CMyHeaderCtrl::Autofit(int excludedColumn, int width) {
    if (!m_bAutofit) return;
    const QWidget* parent = parentWidget();
    if (!parent) return;
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent);
    // In a scroll area the viewport width is used, which leaves out the scroll bars; otherwise the
    // parent's contents width.
    int available = area ? area->viewport()->width() : parent->contentsRect().width();
    if (excludedColumn != -1) available -= width;
    std::vector<int> widths;
    for (int c = 0; c < count(); ++c) widths.push_back(sectionSize(c));
    const std::vector<int> fitted = quenlor::gui::autofitWidths(widths, excludedColumn, std::max(0, available));
    if (fitted != widths) {
        // Updates are held off while several sections change, so the header repaints once.
        setUpdatesEnabled(false);
        for (int c = 0; c < count(); ++c)
            if (fitted[size_t(c)] != widths[size_t(c)]) resizeSection(c, fitted[size_t(c)]);
        setUpdatesEnabled(true);
    }
    // The header is repainted even when no width changed.
    viewport()->update();
}

void CMyHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    const bool pressed = logicalIndex == m_nPressed;
    painter->save();
    painter->setClipRect(rect);
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    if (pressed) opt.state |= QStyle::State_Sunken;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

    const QAbstractItemModel* m = model();
    // Texts are cut to 255 characters before eliding.
    const QString text = m ? m->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString().left(255) : QString();
    const Qt::Alignment format =
        m ? alignmentOf(m->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole)) : Qt::Alignment();
    Qt::Alignment align = Qt::AlignLeft;
    // Centre wins over right; any other format is drawn left-aligned.
    if (format & Qt::AlignHCenter)
        align = Qt::AlignHCenter;
    else if (format & Qt::AlignRight)
        align = Qt::AlignRight;
    const QFontMetrics fm(font());
    // The text area is inset by a space's width and takes the pressed state into account.
    const QRect textRect = quenlor::gui::headerTextRect(rect, fm.horizontalAdvance(QLatin1Char(' ')), pressed);
    painter->setFont(font());
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(textRect, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                      fm.elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));
    painter->restore();
}

void CMyHeaderCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && sectionsClickable()) {
        // A press off every section gives -1, so none is drawn sunken.
        m_nPressed = logicalIndexAt(event->position().toPoint());
        viewport()->update();
    }
    QHeaderView::mousePressEvent(event);
}

void CMyHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (m_nPressed != -1) {
        m_nPressed = -1;
        viewport()->update();
    }
    QHeaderView::mouseReleaseEvent(event);
}
