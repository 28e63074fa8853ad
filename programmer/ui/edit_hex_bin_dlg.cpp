/*
 * Builds the Edit Data dialog and runs it over a caller's byte vector. The constructor lays out
 * the hex control beside a column of fill buttons, one per kFillCaptions entry, each given its
 * fill id as object name so Button can find it later. OnInitDialog then copies the source bytes
 * into the control and, for 14-bit words, disables some buttons and recaptions three others. A
 * fill replaces the control's whole buffer with BuildFillImage's output for the source size.
 * RunEditHexBinDialog sets the source fields, calls OnInitDialog before showing the dialog, and
 * copies the control's bytes back only on OK.
 */
#include "edit_hex_bin_dlg.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "hex_edit_ctrl.h"
#include "platform/clock.h"
#include "platform/language.h"
#include "platform/qt/ui_services.h"
#include "programmer/core/data_fill.h"
#include "programmer/core/window_ids.h"

namespace quenlor {

namespace {

// Caption pair per fill button; the id also becomes the button's object name, which is how Button
// and the 14-bit recaptioning find it.
struct FillCaption {
    int id;
    const char* english;
    const char* chinese;
};
// Entry order is the order of the buttons in the column. OnInitDialog walks ids from kFill55AA to
// kFillDiagonalAA by incrementing, so those ids must be consecutive.
constexpr FillCaption kFillCaptions[] = {
    {kFillRandom, "Fill by random number", "填充随机数"},
    {kFill00, "Fill by 0x00", "填充0x00"},
    {kFillFF, "Fill by 0xFF", "填充0xFF"},
    {kFill55, "Fill by 0x55", "填充0x55"},
    {kFillAA, "Fill by 0xAA", "填充0xAA"},
    {kFill55AA, "Fill by 0x55AA", "填充0x55AA"},
    {kFillAA55, "Fill by 0xAA55", "填充0xAA55"},
    {kFill020000, "Fill by 0x020000", "填充0x020000"},
    {kFillDiagonal55, "Fill diagonal line by 0x55", "填充对角线0x55"},
    {kFillDiagonalAA, "Fill diagonal line by 0xAA", "填充对角线0xAA"},
};

// Bytes shown per row; OnInitDialog hands it to the hex control.
constexpr int kRowBytes = 16;

}  // namespace

CEditHexBinDlg::CEditHexBinDlg(int wordWidth, CBurner* burner, QWidget* parent)
    : QDialog(parent), burner_(burner), wordWidth_(wordWidth) {
    // Widgets are named by their numeric ids (the dialog here, the control and buttons below), so
    // they can be looked up by id.
    setObjectName("204");
    const int lang = threadUiLanguage();
    setWindowTitle(QString::fromUtf8(pickText(lang, "编辑数据", "Edit Data")));
    hexEdit_ = new CHexEditCtrl(this);
    hexEdit_->setObjectName(QString::number(IDC_HEX_EDIT));
    hexEdit_->setMinimumSize(520, 320);
    auto* column = new QVBoxLayout;
    for (const FillCaption& caption : kFillCaptions) {
        // setAutoDefault(false) keeps a focused fill button from taking Enter, so Enter still goes
        // to OK as the default.
        auto* button = new QPushButton(QString::fromUtf8(pickText(lang, caption.chinese, caption.english)), this);
        button->setObjectName(QString::number(caption.id));
        button->setAutoDefault(false);
        // The id is captured by value, so each button passes its own fill id to OnFill.
        connect(button, &QPushButton::clicked, this, [this, id = caption.id] { OnFill(id); });
        column->addWidget(button);
    }
    column->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName("2");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(ok);
    column->addWidget(cancel);
    auto* row = new QHBoxLayout(this);
    row->addWidget(hexEdit_, 1);
    row->addLayout(column);
}

QPushButton* CEditHexBinDlg::Button(int id) const { return findChild<QPushButton*>(QString::number(id)); }

void CEditHexBinDlg::OnInitDialog() {
    hexEdit_->SetBytesPerRow(kRowBytes);
    // Must run after m_pSrcData and m_nSrcSize are set; with no source pointer the control gets an
    // empty buffer even when a size was set.
    uint8_t* buffer = hexEdit_->AllocateData(m_pSrcData ? m_nSrcSize : 0);
    if (m_pSrcData) std::copy_n(m_pSrcData, m_nSrcSize, buffer);
    hexEdit_->Repaint();
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    // The font goes to every push button in the dialog, OK and Cancel included.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setFont(font);
    // With 14-bit words the buttons from kFill55AA to kFillDiagonalAA are disabled, and the 0xFF,
    // 0x55 and 0xAA buttons get the Chinese captions set here whatever the language.
    if (wordWidth_ == kWordWidth14) {
        for (int id = kFill55AA; id <= kFillDiagonalAA; ++id) Button(id)->setEnabled(false);
        Button(kFillFF)->setText(QStringLiteral("填充0x3FFF"));
        Button(kFill55)->setText(QStringLiteral("填充0x3555"));
        Button(kFillAA)->setText(QStringLiteral("填充0x3AAA"));
    }
}

void CEditHexBinDlg::OnFill(int button) {
    // The seed is the process clock's time in whole seconds, cut to 32 bits. The image is rebuilt
    // at m_nSrcSize, so edits made before the fill are lost and the caret and scroll go back to
    // the start.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(processClock().now().time_since_epoch()).count();
    hexEdit_->SetData(BuildFillImage(button, m_nSrcSize, wordWidth_, static_cast<uint32_t>(seconds)));
    hexEdit_->Repaint();
}

int RunEditHexBinDialog(QWidget* parent, int wordWidth, CBurner* burner, std::vector<uint8_t>& data) {
    CEditHexBinDlg dialog(wordWidth, burner, parent);
    dialog.m_pSrcData = data.data();
    dialog.m_nSrcSize = data.size();
    dialog.OnInitDialog();
    // Any result other than Accepted returns 2 and leaves data untouched.
    if (uiServices().runDialog(dialog) != QDialog::Accepted) return 2;
    const std::vector<uint8_t>& edited = dialog.HexEdit()->Data();
    // At most data.size() bytes are copied back, so data keeps its length; a 256-byte edited
    // buffer over 256 source bytes is copied whole.
    std::copy_n(edited.begin(), std::min(edited.size(), data.size()), data.begin());
    return 1;
}

}  // namespace quenlor
