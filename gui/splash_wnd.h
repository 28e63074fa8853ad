#pragma once
// Frameless pop-up showing a bitmap from the resources, centred on the screen,
// with one line of text written into it. It stays until its owner destroys it.
//
// A bitmap id resolves through the process's resource tree as
// ":/bitmap/<id>", where the application registers its bitmaps.
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include "gui/gui_export.h"

class GUI_EXPORT CSplashWnd : public QWidget {
    Q_OBJECT
public:
    CSplashWnd();
    ~CSplashWnd() override;

    void SetBitmapID(unsigned id) { m_nBitmapId = id; }
    // The text is written at the client rectangle shifted by `position`.
    void SetDisplayMessage(const QString& text, QPoint position);
    void SetTextFont(QFont font) { m_logFont = std::move(font); }

    // Loads the bitmap and makes the window exactly its size at (0, 0); an
    // unknown id gives an empty window.
    void CreateSplash();
    // Creates, centres on the screen, shows and paints at once.
    void ShowSplashWindow();

    static QString BitmapResourcePath(unsigned id);

    QPoint m_ptText;
    unsigned m_nBitmapId = 0;
    QString m_strMessage;
    QSize m_bm;        // the bitmap's size
    QPixmap m_bitmap;  // as loaded; the message is drawn on a copy
    QFont m_logFont;   // 10-pixel Arial

protected:
    void paintEvent(QPaintEvent* event) override;
};
