/*
 * Checks how the colour static, the image static and the splash window paint, by grabbing each
 * into an image and counting pixels against expected colours. The splash tests load a bitmap by
 * number from the test program's resources, some of them under fake UI services whose recorded
 * messages must stay empty. One test compares a repainted window with a freshly built one to show
 * that a new message replaces the old one instead of drawing over it.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QPainter>
#include <QScreen>

#include "gui/color_static.h"
#include "gui/splash_wnd.h"
#include "platform/qt/colorref.h"
#include "platform/qt/fake_ui_services.h"
#include "qt_app.h"

namespace {

using quenlor::colorFromColorRef;
using quenlor::rgb;

// The test program's bitmap 300: 300 x 200 in one colour, its last pixel yellow.
constexpr unsigned kSplashBitmap = 300;
const QColor kSplashBack(32, 96, 160);
const QColor kYellow(255, 255, 0);

// How many pixels of `img` differ from `color`.
int pixelsNot(const QImage& img, const QColor& color) {
    // Uses exact QColor equality, so an antialiased text pixel of a near colour still counts. A
    // result of zero means the whole image is exactly that colour.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) != color;
    return n;
}

TEST(ColorStatic, PaintsItselfInItsColourWithTheTextOnIt) {
    guitest::app();
    QWidget frame;
    auto* plain = new CColorStatic(&frame);
    auto* image = new CImageStatic(&frame);
    plain->setGeometry(0, 0, 80, 30);
    image->setGeometry(100, 0, 80, 30);
    frame.show();
    // Before any SetBackColor, the reported colour is the palette's disabled window-text colour,
    // converted to a colour reference.
    EXPECT_EQ(plain->GetColor(), quenlor::colorRefFromColor(plain->palette().color(QPalette::Disabled, QPalette::WindowText)));

    // The image static is driven through a CColorStatic pointer, so both controls must give the
    // same colour and text results.
    for (CColorStatic* s : {plain, static_cast<CColorStatic*>(image)}) {
        s->SetBackColor(rgb(10, 200, 30));
        EXPECT_EQ(s->GetColor(), rgb(10, 200, 30));
        EXPECT_EQ(pixelsNot(s->grab().toImage(), QColor(10, 200, 30)), 0);
        s->m_strText = QStringLiteral("Hello");
        const QImage withText = s->grab().toImage();
        EXPECT_GT(pixelsNot(withText, QColor(10, 200, 30)), 0);
        // The top-right pixel of the 80-pixel-wide control stays background, so the short text
        // does not reach the far edge.
        EXPECT_EQ(withText.pixelColor(79, 0), QColor(10, 200, 30));
        // Clearing the text returns each control to the plain state, both for the next pass of the
        // loop and for the bitmap checks below.
        s->m_strText.clear();
    }

    // The picture lies unscaled on the colour at the top-left corner, clipped
    // to the control.
    QPixmap bitmap(20, 10);
    bitmap.fill(Qt::red);
    image->SetDisplayBitmap(bitmap);
    QImage shown = image->grab().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(19, 9), QColor(Qt::red));
    // Pixels (20,9) and (19,10) lie just past the right and bottom edges of the 20 x 10 bitmap, so
    // they show the background colour.
    EXPECT_EQ(shown.pixelColor(20, 9), QColor(10, 200, 30));
    EXPECT_EQ(shown.pixelColor(19, 10), QColor(10, 200, 30));
    QPixmap large(200, 100);
    large.fill(Qt::blue);
    image->SetDisplayBitmap(large);
    shown = image->grab().toImage();
    // A 200 x 100 bitmap is clipped, not scaled: the grab stays 80 x 30 and every pixel is blue.
    EXPECT_EQ(shown.size(), QSize(80, 30));
    EXPECT_EQ(pixelsNot(shown, QColor(Qt::blue)), 0);
}

TEST(SplashWnd, BitmapSizedWindowCentredOnTheScreen) {
    guitest::app();
    quenlor::ScopedFakeUiServices ui;
    CSplashWnd splash;
    splash.SetBitmapID(kSplashBitmap);
    splash.ShowSplashWindow();
    EXPECT_TRUE(splash.isVisible());
    // The window size and the recorded bitmap size both equal the 300 x 200 bitmap.
    EXPECT_EQ(splash.size(), QSize(300, 200));
    EXPECT_EQ(splash.m_bm, QSize(300, 200));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centring example: on a 1920 x 1080 primary screen at the origin, x = (1920 - 300) / 2 = 810
    // and y = (1080 - 200) / 2 = 440.
    EXPECT_EQ(splash.pos(), QPoint(screen.x() + (screen.width() - 300) / 2, screen.y() + (screen.height() - 200) / 2));
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Splash Window "));
    EXPECT_EQ(splash.cursor().shape(), Qt::UpArrowCursor);
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.parentWidget(), nullptr);

    const QImage img = splash.grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 0), kSplashBack);
    EXPECT_EQ(img.pixelColor(299, 199), kYellow);
    // Exactly one pixel differs from the background, namely the yellow last pixel, so nothing else
    // is drawn over the bitmap.
    EXPECT_EQ(pixelsNot(img, kSplashBack), 1);
    EXPECT_TRUE(ui.fake.messages.empty());
}

TEST(SplashWnd, EachMessageIsDrawnOnTheBitmapAlone) {
    guitest::app();
    CSplashWnd splash;
    splash.SetBitmapID(kSplashBitmap);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(20);
    splash.SetTextFont(font);
    splash.SetDisplayMessage(QStringLiteral("Loading devices"), QPoint(10, 150));
    splash.ShowSplashWindow();
    const QImage first = splash.grab().toImage();
    // The text is written at the client rectangle shifted by its position.
    EXPECT_GT(pixelsNot(first.copy(10, 150, 290, 30), kSplashBack), 0);
    // The strip above y 150 must stay untouched background, so the text is drawn only from its
    // given position downward.
    EXPECT_EQ(pixelsNot(first.copy(0, 0, 300, 150), kSplashBack), 0);

    splash.SetDisplayMessage(QStringLiteral("Ready"), QPoint(10, 150));
    splash.repaint();
    const QImage second = splash.grab().toImage();

    CSplashWnd fresh;
    fresh.SetBitmapID(kSplashBitmap);
    fresh.SetTextFont(font);
    fresh.SetDisplayMessage(QStringLiteral("Ready"), QPoint(10, 150));
    fresh.ShowSplashWindow();
    // The repainted window must differ from its first image and match a window that only ever drew
    // "Ready", so the old text does not linger.
    EXPECT_NE(second, first);
    EXPECT_EQ(second, fresh.grab().toImage());
}

TEST(SplashWnd, UnknownBitmapGivesAnEmptyWindowSilently) {
    guitest::app();
    quenlor::ScopedFakeUiServices ui;
    CSplashWnd splash;
    splash.SetBitmapID(4242);
    splash.SetDisplayMessage(QStringLiteral("text"), QPoint(0, 0));
    splash.CreateSplash();
    EXPECT_TRUE(splash.m_bitmap.isNull());
    EXPECT_EQ(splash.m_bm, QSize(0, 0));
    // Without a bitmap the geometry is empty. Showing and repainting such a window must still
    // raise no message through the UI services.
    EXPECT_TRUE(splash.geometry().isEmpty());
    splash.ShowSplashWindow();
    splash.repaint();
    EXPECT_TRUE(ui.fake.messages.empty());
}

}  // namespace
