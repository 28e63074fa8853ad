/*
 * Checks that each of two combo boxes placed side by side in one frame draws its own button edges
 * from its own hover, press, focus and enabled state. SetUp gives the frame a palette whose face,
 * light and dark colours all differ, so drawnState can tell the states apart by sampling a few
 * pixels along the middle row of a grabbed image. Events go straight to a combo through sendEvent,
 * so each state change is handled before the next check looks at the pixels.
 */
#include "gui/my_combo_box.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>

#include "platform/qt/testing/wait_until.h"
#include "qt_app.h"

namespace {

// The three colours differ pairwise, so a sampled pixel shows which palette role painted it.
const QColor kFace(200, 200, 200);
const QColor kLight(255, 255, 255);
const QColor kDark(128, 128, 128);

class MyComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared application must exist before any widget is made.
        guitest::app();
        QPalette pal = frame.palette();
        pal.setColor(QPalette::Button, kFace);
        pal.setColor(QPalette::Light, kLight);
        pal.setColor(QPalette::Dark, kDark);
        // The combos become children of the frame, so they take this palette and paint with
        // exactly these colours.
        frame.setPalette(pal);
        auto* layout = new QHBoxLayout(&frame);
        // Both combos get the same items and size, so any difference in their pixels comes only
        // from their own state.
        for (CMyComboBox*& combo : combos) {
            combo = new CMyComboBox;
            combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
            combo->setFixedSize(150, 24);
            layout->addWidget(combo);
        }
        frame.show();
    }

    // Which button edges the combo box shows: one of the drawing states, or
    // 0 when it shows only its frames.
    static int drawnState(CMyComboBox* combo) {
        // Probes the middle row near the right edge, with Offset() shifting the probed columns:
        // pressed is dark outside and light inside, raised the reverse, flat shows light with face
        // colour between. With a width of 150 and an offset of 2, pressed means dark at x 147 and
        // light at x 148.
        const QImage img = combo->grab().toImage();
        const int w = img.width();
        const int mid = img.height() / 2;
        const int off = combo->Offset();
        const auto at = [&](int x) { return img.pixelColor(x, mid); };
        if (at(w - 1 - off) == kDark && at(w - 2) == kLight) return kComboPressed;
        if (at(w - 2 - off) == kLight && at(w - 3) == kDark) return kComboRaised;
        if (at(w - 3 - off) == kLight && at(w - 3) == kLight && at(w - 2 - off) == kFace) return kComboFlat;
        return 0;
    }
    // Pairs both combos' states, so each check also proves the other combo was left alone.
    std::pair<int, int> states() const { return {drawnState(combos[0]), drawnState(combos[1])}; }

    static void enter(CMyComboBox* combo) {
        const QPointF pos(5, 5);
        QEnterEvent e(pos, pos, combo->mapToGlobal(pos));
        QCoreApplication::sendEvent(combo, &e);
    }
    static void leave(CMyComboBox* combo) {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(combo, &e);
    }
    static void mouse(CMyComboBox* combo, QEvent::Type type) {
        // Aims 5 pixels in from the right end, halfway down; the release carries no held buttons,
        // as a real release does.
        const QPointF pos(combo->width() - 5, combo->height() / 2);
        QMouseEvent e(type, pos, combo->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(combo, &e);
    }

    QWidget frame;
    CMyComboBox* combos[2] = {};
};

TEST_F(MyComboBoxTest, EachComboFollowsItsOwnHoverAndPress) {
    using P = std::pair<int, int>;
    EXPECT_EQ(states(), (P{kComboFlat, kComboFlat}));
    enter(combos[0]);
    EXPECT_EQ(states(), (P{kComboRaised, kComboFlat}));
    // Leaving the first combo before entering the second keeps only one of them hovered.
    leave(combos[0]);
    enter(combos[1]);
    EXPECT_EQ(states(), (P{kComboFlat, kComboRaised}));

    mouse(combos[1], QEvent::MouseButtonPress);
    EXPECT_TRUE(combos[1]->m_bPressed);
    EXPECT_EQ(states(), (P{kComboFlat, kComboPressed}));
    mouse(combos[1], QEvent::MouseButtonRelease);
    // The pointer is still over the combo after the release, so it goes back to raised, not flat.
    EXPECT_EQ(states(), (P{kComboFlat, kComboRaised}));

    // A press whose release lands on the open list ends when the list closes.
    mouse(combos[1], QEvent::MouseButtonPress);
    EXPECT_EQ(drawnState(combos[1]), kComboPressed);
    // Closing the list clears the pressed flag although no release reached the combo; the hover
    // remains, so it shows raised.
    combos[1]->hidePopup();
    EXPECT_FALSE(combos[1]->m_bPressed);
    EXPECT_EQ(states(), (P{kComboFlat, kComboRaised}));
    leave(combos[1]);
    EXPECT_EQ(states(), (P{kComboFlat, kComboFlat}));
}

TEST_F(MyComboBoxTest, FocusRaisesTheComboThatHasIt) {
    using P = std::pair<int, int>;
    // Focus only reaches a widget in the active window, and activation may take event-loop turns,
    // so the test waits for it.
    frame.activateWindow();
    ASSERT_TRUE(quenlor::waitUntil([&] { return frame.isActiveWindow(); }));
    combos[0]->setFocus();
    ASSERT_TRUE(quenlor::waitUntil([&] { return combos[0]->hasFocus(); }));
    EXPECT_EQ(states(), (P{kComboRaised, kComboFlat}));
    combos[1]->setFocus();
    ASSERT_TRUE(quenlor::waitUntil([&] { return combos[1]->hasFocus(); }));
    EXPECT_EQ(states(), (P{kComboFlat, kComboRaised}));
    // Focus and hover together stay raised after the mouse leaves.
    enter(combos[1]);
    leave(combos[1]);
    EXPECT_EQ(states(), (P{kComboFlat, kComboRaised}));
}

// Disabling a hovered combo must drop its hover edges as well.
TEST_F(MyComboBoxTest, DisabledComboShowsOnlyItsFrames) {
    enter(combos[0]);
    combos[0]->setEnabled(false);
    EXPECT_EQ(drawnState(combos[0]), 0);
    const QImage img = combos[0]->grab().toImage();
    const int mid = img.height() / 2;
    EXPECT_EQ(img.pixelColor(1, mid), kLight);  // the inner frame turns to the highlight colour
    // Where the button edges would be, only the face colour remains.
    EXPECT_EQ(img.pixelColor(img.width() - 2 - combos[0]->Offset(), mid), kFace);
    EXPECT_EQ(img.pixelColor(img.width() - 3, mid), kFace);
    // The raised outer frame still shows round it.
    EXPECT_EQ(img.pixelColor(0, mid), kDark);
    EXPECT_EQ(img.pixelColor(img.width() - 1, mid), kLight);
    // Re-enabling shows raised again because the hover from enter() was never ended by a leave.
    combos[0]->setEnabled(true);
    EXPECT_EQ(drawnState(combos[0]), kComboRaised);
    EXPECT_EQ(drawnState(combos[1]), kComboFlat);
}

}  // namespace
