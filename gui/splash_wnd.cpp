/*
 * Shows a bitmap from the resources in a frameless window centred on the primary screen, with one
 * line of text drawn over it. CreateSplash loads the pixmap and sizes the window to match it.
 * ShowSplashWindow calls CreateSplash, then centres, shows and paints the window at once.
 * SetDisplayMessage only stores the text and its offset, so it must come before the paint that is
 * meant to show it.
 */
#include "gui/splash_wnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

CSplashWnd::CSplashWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_logFont(QStringLiteral("Arial")) {
    m_logFont.setPixelSize(10);
    setWindowTitle(QStringLiteral("Splash Window "));
    setCursor(Qt::UpArrowCursor);
    // The bitmap covers the whole window: no background to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

CSplashWnd::~CSplashWnd() = default;

QString CSplashWnd::BitmapResourcePath(unsigned id) { return QStringLiteral(":/bitmap/%1").arg(id); }

void CSplashWnd::SetDisplayMessage(const QString& text, QPoint position) {
    m_strMessage = text;
    m_ptText = position;
}

void CSplashWnd::CreateSplash() {
    m_bitmap = QPixmap(BitmapResourcePath(m_nBitmapId));
    // deviceIndependentSize divides the pixel size by the pixmap's device pixel ratio, so a 2x
    // bitmap of 400×200 pixels gives a 200×100 window.
    m_bm = m_bitmap.isNull() ? QSize(0, 0) : m_bitmap.deviceIndependentSize().toSize();
    setGeometry(QRect(QPoint(0, 0), m_bm));
}

void CSplashWnd::ShowSplashWindow() {
    CreateSplash();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), m_bm);
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    show();
    // repaint paints synchronously, before control goes back to the event loop.
    repaint();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    if (m_bitmap.isNull()) return;
    // Written on a copy, so a new message never lands on an old one.
    QPixmap canvas = m_bitmap.copy();
    {
        QPainter memory(&canvas);
        memory.setFont(m_logFont);
        memory.setPen(Qt::black);
        memory.drawText(rect().translated(m_ptText), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        m_strMessage);
    }
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), canvas);
}
