#pragma once
// Header whose item texts are drawn on one line, elided at the end and aligned
// by the item's format; with fitting switched on its columns share the
// parent's width in proportion to their widths.
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QList>

#include "gui/gui_export.h"

class GUI_EXPORT CMyHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CMyHeaderCtrl(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);
    ~CMyHeaderCtrl() override;

    // The images are kept for callers; the header draws texts only.
    QList<QIcon>* SetImageList(QList<QIcon>* images);
    int GetItemImage(int item) const { return m_mapItemImage.value(item, -1); }
    void SetItemImage(int item, int image) { m_mapItemImage.insert(item, image); }

    void SetAutofit(bool autofit);
    // Shares the parent's client width (less `width` when a column is
    // excluded; -1 excludes none) among the other columns.
    void Autofit(int excludedColumn = -1, int width = 0);

    QList<QIcon>* m_pImageList = nullptr;
    QHash<int, int> m_mapItemImage;
    bool m_bAutofit = false;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_nPressed = -1;
};
