/*
 * Checks the byte editor dialog and its hex control with no window shown. A dialog is built with a
 * word width and given a source pointer and size, and OnInitDialog loads that source into the hex
 * control. Fills and typing change only the control's bytes; RunEditHexBinDialog copies them back
 * to the caller's vector only when the dialog is accepted. The word width decides which fill
 * buttons, looked up by id, are enabled.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include "platform/qt/fake_ui_services.h"
#include "programmer/core/data_fill.h"
#include "programmer/core/window_ids.h"
#include "programmer/ui/edit_hex_bin_dlg.h"
#include "programmer/ui/hex_edit_ctrl.h"

using namespace quenlor;

TEST(CEditHexBinDlg, ShowsTheSourceSixteenBytesARow) {
    std::vector<uint8_t> eeprom(128);
    // Each byte holds its own offset, 0 to 127, so a wrong order or a shifted row would show in
    // the comparison below.
    for (size_t i = 0; i < eeprom.size(); ++i) eeprom[i] = static_cast<uint8_t>(i);
    CEditHexBinDlg dialog(16, nullptr);
    dialog.m_pSrcData = eeprom.data();
    dialog.m_nSrcSize = eeprom.size();
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.objectName(), "204");
    EXPECT_EQ(dialog.HexEdit()->objectName(), QString::number(IDC_HEX_EDIT));
    EXPECT_EQ(dialog.HexEdit()->BytesPerRow(), 16);
    // 128 bytes at 16 a row give 8 rows.
    EXPECT_EQ(dialog.HexEdit()->RowCount(), 8);
    EXPECT_EQ(dialog.HexEdit()->Data(), eeprom);
    EXPECT_EQ(dialog.Button(kFillDiagonal55)->font().pointSize(), 10);
    // At width 16, every id from kFillRandom through kFillDiagonalAA is enabled.
    for (int id = kFillRandom; id <= kFillDiagonalAA; ++id) EXPECT_TRUE(dialog.Button(id)->isEnabled()) << id;
}

TEST(CEditHexBinDlg, FourteenBitWordsDisableThePairFills) {
    std::vector<uint8_t> code(64, 0);
    CEditHexBinDlg dialog(14, nullptr);
    dialog.m_pSrcData = code.data();
    dialog.m_nSrcSize = code.size();
    dialog.OnInitDialog();
    // At width 14, every id from kFill55AA through kFillDiagonalAA is disabled.
    for (int id = kFill55AA; id <= kFillDiagonalAA; ++id) EXPECT_FALSE(dialog.Button(id)->isEnabled()) << id;
    EXPECT_EQ(dialog.Button(kFill55)->text(), QStringLiteral("填充0x3555"));
    dialog.Button(kFill55)->click();
    EXPECT_EQ(dialog.HexEdit()->Data()[0], 0x55);
    // The word 0x3555 is stored low byte first: 0x55 at offset 0 and 0x35 at offset 1.
    EXPECT_EQ(dialog.HexEdit()->Data()[1], 0x35);
    EXPECT_EQ(code[1], 0) << "the source is untouched until the caller copies back";
}

TEST(CEditHexBinDlg, OkCopiesBackAndCancelLeavesTheBuffer) {
    ScopedFakeUiServices ui;
    std::vector<uint8_t> data(40, 0x11);
    // The fake runs this handler in place of a modal loop, and its return value becomes the
    // dialog's result.
    ui.fake.dialogHandler = [](QDialog& dialog) {
        auto& editor = static_cast<CEditHexBinDlg&>(dialog);
        editor.Button(kFillAA)->click();
        return int(QDialog::Rejected);
    };
    // A rejected run returns 2, and the fill it made never reaches `data`.
    EXPECT_EQ(RunEditHexBinDialog(nullptr, 16, nullptr, data), 2);
    EXPECT_EQ(data, std::vector<uint8_t>(40, 0x11));

    ui.fake.dialogHandler = [](QDialog& dialog) {
        auto& editor = static_cast<CEditHexBinDlg&>(dialog);
        editor.Button(kFillAA)->click();
        CHexEditCtrl* hex = editor.HexEdit();
        hex->SetCaret(3);
        // Two hex keys fill both nibbles of byte 3, so it reads 0x4C while the other 39 bytes keep
        // the 0xAA fill.
        QTest::keyClicks(hex, "4c");
        return int(QDialog::Accepted);
    };
    EXPECT_EQ(RunEditHexBinDialog(nullptr, 16, nullptr, data), 1);
    std::vector<uint8_t> expected(40, 0xAA);
    expected[3] = 0x4C;
    EXPECT_EQ(data, expected);
}

TEST(CHexEditCtrl, TypingOverwritesNibblesAndTheCaretStaysInside) {
    CHexEditCtrl hex;
    hex.SetBytesPerRow(16);
    hex.SetData(std::vector<uint8_t>(20, 0));
    hex.SetCaret(15, true);
    QTest::keyClicks(&hex, "7");
    EXPECT_EQ(hex.Data()[15], 0x07);
    EXPECT_EQ(hex.CaretOffset(), 16u) << "next byte, next row";
    QTest::keyClick(&hex, Qt::Key_Down);
    // Down from offset 16 would land on 32, past the 20 bytes, so the caret stops at 19.
    EXPECT_EQ(hex.CaretOffset(), 19u) << "clamped to the last byte";
    QTest::keyClicks(&hex, "fFz9");
    EXPECT_EQ(hex.Data()[19], 0xF9) << "the last byte takes both nibbles; other keys are ignored";
    // Typing at the last byte never grows the data.
    EXPECT_EQ(hex.Length(), 20u);
    QTest::keyClick(&hex, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(hex.CaretOffset(), 0u);
    QTest::keyClick(&hex, Qt::Key_Left);
    // Left at offset 0 does not wrap.
    EXPECT_EQ(hex.CaretOffset(), 0u);
}
