/*
 * Builds and runs the parameter dialog for one function module. InitTable walks the module's items
 * twice. The first pass counts Value and Choice items per group name and collects BitList items as
 * table columns. The second pass sizes the dialog from those counts and places a label plus an
 * edit box or drop-down in each group's next slot. OK reads the controls back through
 * ControlValues into a substitution list, fills the first example template with it and writes the
 * result to example.txt. InitTable must run once before the modal run, which DoModal ensures
 * through OnInitDialog.
 */
#include "codegen/quillet/set_parameter.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>

#include "codegen/quillet/quillet_app.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/qt/ui_services.h"
#include "platform/temp_files.h"

namespace quenlor::quillet {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
int truncated(float value) { return static_cast<int>(std::trunc(value)); }

const QString kCaption = QStringLiteral("Quillet");

// Hands a file to the desktop; without a program that takes it the user is
// told where the file is, so the command never ends in silence.
void openOrShowPath(QWidget* parent, const std::string& path) {
    if (uiServices().openExternally(qs(path))) return;
    uiServices().messageBox(parent, QStringLiteral("没有可打开此文件的程序，文件位于：\n%1").arg(qs(path)), kCaption,
                            MB_OK | MB_ICONINFORMATION);
}

}  // namespace

// A key with text is applied first and judged afterwards. LimitedEditAccepts compares the old and
// new text against m_maximum, and on refusal the old text and cursor position are put back, so a
// rejected character leaves the box as it was.
void CEidtPl::keyPressEvent(QKeyEvent* event) {
    // Only typed characters count, as the limit is checked per character.
    if (event->text().isEmpty() || m_maximum == 0) return QLineEdit::keyPressEvent(event);
    const QString before = text();
    const int cursor = cursorPosition();
    QLineEdit::keyPressEvent(event);
    if (!LimitedEditAccepts(before.toStdString(), text().toStdString(), m_maximum)) {
        setText(before);
        setCursorPosition(cursor);
    }
}

// Reads the dialog's controls by item index for CollectSubstitutions. An item with no control of
// that kind reads as an empty string or selection -1, and without a bit table there are 0 rows.
// Table values come from the cells' text, which AddRow keeps equal to each drop-down's choice.
class CSetParameter::ControlValues final : public DialogValues {
public:
    explicit ControlValues(const CSetParameter& dialog) : d(dialog) {}
    std::string EditText(int item) const override {
        return d.m_edits[item] ? d.m_edits[item]->text().toStdString() : std::string();
    }
    int Selection(int item) const override { return d.m_lists[item] ? d.m_lists[item]->currentIndex() : -1; }
    int RowCount() const override { return d.m_bitList ? d.m_bitList->rowCount() : 0; }
    std::string CellText(int row, int column) const override {
        const QTableWidgetItem* cell = d.m_bitList ? d.m_bitList->item(row, column) : nullptr;
        return cell ? cell->text().toStdString() : std::string();
    }

private:
    const CSetParameter& d;
};

// Lays out the buttons in dialog units; InitTable later moves them to pixel positions derived from
// the final size. OK is the default button, so Enter generates code, while the other two buttons
// are kept from becoming default when focused.
CSetParameter::CSetParameter(QuilletModule& entry, std::string chipName, QWidget* parent)
    : QDialog(parent), m_entry(entry), m_chipName(std::move(chipName)), m_font("Arial", 9) {
    setObjectName(QString::number(kSetParameterDialogId));
    setWindowTitle(QStringLiteral("参数设置"));
    setFixedSize(dialogUnits(0, 0, 191, 182).size());
    m_ok = new QPushButton(QStringLiteral("生成代码并粘贴"), this);
    m_ok->setObjectName(QString::number(kIdOk));
    m_ok->setGeometry(dialogUnits(7, 161, 72, 14));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("返回"), this);
    m_cancel->setObjectName(QString::number(kIdCancel));
    m_cancel->setGeometry(dialogUnits(134, 161, 50, 14));
    m_cancel->setAutoDefault(false);
    m_flowChart = new QPushButton(QStringLiteral("流程图"), this);
    m_flowChart->setObjectName(QString::number(kFlowChartButtonId));
    m_flowChart->setGeometry(dialogUnits(81, 161, 50, 14));
    m_flowChart->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { GenerateCode(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_flowChart, &QPushButton::clicked, this, [this] { OnFlowChart(); });
}

CSetParameter::~CSetParameter() = default;

// The flag makes a second DoModal reuse the controls already built. Running InitTable again would
// add each item to its group count a second time and stack a second set of widgets.
bool CSetParameter::OnInitDialog() {
    if (!m_initialised) {
        m_initialised = true;
        InitTable();
    }
    return true;
}

int CSetParameter::DoModal() {
    OnInitDialog();
    return uiServices().runDialog(*this);
}

// Linear search over the groups found so far. -1 means the name is new, or was dropped because
// kRecordBound groups already existed.
int CSetParameter::FindGroup(const std::string& name) const {
    for (int k = 0; k < m_groupCount; ++k)
        if (m_groupNames[k] == name) return k;
    return -1;
}

void CSetParameter::InitTable() {
    const WinRect c{0, 0, width(), height()};
    const int w0 = c.width(), h0 = c.height();
    const float s = GetDpiScale();
    const auto& items = m_entry.items;
    const int itemCount = std::min<int>(static_cast<int>(items.size()), kRecordBound);

    // First pass: a Value or Choice item raises its group's count, or starts a new group while
    // fewer than kRecordBound exist. A BitList item becomes a table column keyed by its item
    // index.
    int bitItems = 0;
    for (int i = 0; i < itemCount; ++i) {
        const ConfigItem& item = items[i];
        if (item.kind == Value || item.kind == Choice) {
            const int g = FindGroup(item.groupName);
            if (g >= 0) {
                ++m_groupItemCounts[g];
            } else if (m_groupCount < kRecordBound) {
                m_groupNames[m_groupCount] = item.groupName;
                m_groupItemCounts[m_groupCount++] = 1;
            }
        } else if (item.kind == BitList) {
            m_bitColumnNames[i] = qs(item.name);
            for (const ItemOption& o : item.options) m_bitOptions[i] << qs(o.text);
            m_bitItems.push_back(i);
            ++bitItems;
        }
    }
    // The tallest group sets the height, never fewer than 4 rows.
    int rows = 4;
    for (int k = 0; k < m_groupCount; ++k) rows = std::max<int>(rows, m_groupItemCounts[k]);

    // Worked size: with 2 groups, 1 bit column, scale 1 and 6 rows, l is 210, the width becomes w0
    // + 410 and the height h0 + 110. With one group and no bit columns the width is w0 - 10.
    const int l = bitItems > 0 ? 60 * bitItems + 150 : 0;
    setFixedSize(210 * m_groupCount + l + w0 - 220, truncated(float(rows - 4) * 50 * s + float(h0) + 10));
    const WinRect cc{0, 0, width(), height()};

    // The buttons sit 35 pixels above the bottom edge. The flow-chart button is hidden here, and a
    // derived dialog may show it.
    m_ok->setGeometry(cc.left + 5, cc.bottom - 35, 90, 30);
    m_flowChart->setGeometry(cc.left + 100, cc.bottom - 35, 80, 30);
    m_flowChart->hide();
    m_cancel->setGeometry(cc.right - 85, cc.bottom - 35, 80, 30);
    for (QPushButton* b : {m_ok, m_flowChart, m_cancel}) b->setFont(m_font);

    // Each group box is 200 pixels wide on a 210-pixel pitch, and lower() puts it beneath the
    // labels and controls that overlap it. Its first slot is a 60 by 40 label area 15 pixels below
    // the box top.
    for (int k = 0; k < m_groupCount; ++k) {
        const WinRect box{cc.left + 10 + 210 * k, cc.top + 10, cc.left + 10 + 210 * k + 200, cc.bottom - 50};
        auto* group = new QGroupBox(qs(m_groupNames[k]), this);
        group->setObjectName(QString::number(kGroupBoxId));
        group->setGeometry(box.toQRect());
        group->setFont(m_font);
        group->lower();
        group->show();
        m_groups[k] = group;
        m_groupSlots[k] = {box.left + 10, box.top + 15, box.left + 70, box.top + 55};
    }

    // Second pass: items whose group was dropped are skipped. Every placed item takes its group's
    // current slot and then moves that slot down 50 scaled pixels.
    for (int i = 0; i < itemCount; ++i) {
        const ConfigItem& item = items[i];
        if (item.kind != Value && item.kind != Choice) continue;
        const int g = FindGroup(item.groupName);
        if (g < 0) continue;
        WinRect& slot = m_groupSlots[g];
        auto* label = new QLabel(qs(item.name), this);
        label->setGeometry(slot.toQRect());
        label->setFont(m_font);
        label->setWordWrap(true);
        label->setToolTip(qs(item.name));
        label->show();
        m_labels[i] = label;
        // The control starts 10 scaled pixels right of the label and is 110 wide. It spans from 3
        // above the slot's top to 18 above its bottom, a height of 25 for a 40-high slot.
        WinRect control{truncated(float(slot.right) + 10 * s), slot.top - 3, 0, slot.bottom - 3};
        control.right = control.left + 110;
        if (item.kind == Value) {
            control.bottom = slot.bottom - 18;
            auto* edit = new CEidtPl(this);
            edit->setObjectName(QString::number(kFirstEditId + i));
            edit->setGeometry(control.toQRect());
            // ParseDecimal of the item's maximum becomes the key limit, and 0 turns the check off.
            edit->m_maximum = ParseDecimal(item.maximum);
            edit->setText(qs(item.defaultValue));
            edit->show();
            m_edits[i] = edit;
        } else {
            // The drop-down's closed height; its list opens below by itself.
            control.bottom = slot.bottom - 18;
            auto* list = new QComboBox(this);
            list->setObjectName(QString::number(kFirstListId + i));
            list->setGeometry(control.toQRect());
            for (const ItemOption& o : item.options) list->addItem(qs(o.text));
            const int chosen = ParseDecimal(item.defaultValue);
            // A default outside the option range leaves nothing selected rather than picking an
            // option.
            list->setCurrentIndex(chosen >= 0 && chosen < list->count() ? chosen : -1);
            list->show();
            m_lists[i] = list;
        }
        slot.top = truncated(float(slot.top) + 50 * s);
        slot.bottom = slot.top + 40;
    }

    if (bitItems > 0) {
        // The table starts 10 pixels right of the last group box, or at the left margin when there
        // are no groups. It stops 90 pixels short of the right edge, leaving room for Add and Del.
        const int left = m_groupCount > 0 ? m_groups[m_groupCount - 1]->geometry().right() + 1 + 10 : cc.left + 10;
        const WinRect listRect{left, cc.top + 10, cc.right - 90, cc.bottom - 50};
        m_bitList = new QTableWidget(0, bitItems, this);
        m_bitList->setObjectName(QString::number(kBitListId));
        m_bitList->setGeometry(listRect.toQRect());
        m_bitList->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_bitList->setShowGrid(true);
        m_bitList->verticalHeader()->hide();
        m_bitList->verticalHeader()->setDefaultSectionSize(19);
        m_bitList->verticalHeader()->setMinimumSectionSize(19);
        m_bitList->show();
        m_add = new QPushButton(QStringLiteral("Add"), this);
        m_add->setObjectName(QString::number(kAddRowId));
        m_add->setGeometry(listRect.right + 10, listRect.top, 50, 30);
        m_del = new QPushButton(QStringLiteral("Del"), this);
        m_del->setObjectName(QString::number(kDelRowId));
        m_del->setGeometry(listRect.right + 10, listRect.top + 35, 50, 30);
        for (QPushButton* b : {m_add, m_del}) {
            b->setFont(m_font);
            b->setAutoDefault(false);
            b->show();
        }
        connect(m_add, &QPushButton::clicked, this, [this] { AddRow(); });
        connect(m_del, &QPushButton::clicked, this, [this] { DelRow(); });
        // Column c takes its heading from item m_bitItems[c], so column order follows item order.
        for (int c = 0; c < bitItems; ++c) {
            auto* heading = new QTableWidgetItem(m_bitColumnNames[m_bitItems[c]]);
            heading->setTextAlignment(Qt::AlignCenter);
            m_bitList->setHorizontalHeaderItem(c, heading);
            m_bitList->setColumnWidth(c, 70);
        }
        // The table starts with one row, the fewest that DelRow keeps.
        AddRow();
    }
}

// Each new row is appended with one drop-down per column. Updates are paused so the table repaints
// once.
void CSetParameter::AddRow() {
    if (!m_bitList) return;
    m_bitList->setUpdatesEnabled(false);
    const int row = m_rowCount;
    m_bitList->insertRow(row);
    ++m_rowCount;
    for (int c = 0; c < static_cast<int>(m_bitItems.size()); ++c) {
        const QStringList& choices = m_bitOptions[m_bitItems[c]];
        // The cell's text is the choice picked, at first choice 0.
        auto* cell = new QTableWidgetItem(choices.isEmpty() ? QString() : choices.front());
        cell->setForeground(Qt::black);
        cell->setBackground(Qt::white);
        m_bitList->setItem(row, c, cell);
        auto* box = new QComboBox;
        box->addItems(choices);
        box->setMaxVisibleItems(std::max<int>(1, static_cast<int>(choices.size())));
        box->setCurrentIndex(choices.isEmpty() ? -1 : 0);
        // The connection keeps the cell text in step with the drop-down, since CellText reads the
        // item and not the widget. Tying it to the table ends it when the table is destroyed.
        connect(box, &QComboBox::currentTextChanged, m_bitList, [cell](const QString& text) { cell->setText(text); });
        m_bitList->setCellWidget(row, c, box);
    }
    m_bitList->setUpdatesEnabled(true);
}

// Removes the last row but refuses when only one is left, so the first row stays.
void CSetParameter::DelRow() {
    if (!m_bitList || m_rowCount < 2) return;
    m_bitList->setUpdatesEnabled(false);
    m_bitList->removeRow(m_rowCount - 1);
    --m_rowCount;
    m_bitList->setUpdatesEnabled(true);
}

void CSetParameter::OnCancel() { reject(); }

void CSetParameter::CopyToClipboard(const QString& text) { QApplication::clipboard()->setText(text); }

// A fresh snapshot on each call. GenerateCode stores it, so substitutions() reports the last
// generated list.
SubstitutionList CSetParameter::CollectFromControls() const {
    return CollectSubstitutions(m_entry, ControlValues(*this));
}

// With no example, the empty template is filled. The file is written as UTF-16LE with a mark into
// a private temporary folder; when that folder is missing, the bare file name appears only in the
// error message and nothing is written.
void CSetParameter::GenerateCode() {
    m_substitutions = CollectFromControls();
    const std::string code =
        ApplySubstitutions(m_entry.examples.empty() ? std::string() : m_entry.examples[0], m_substitutions);
    const std::optional<std::string> folder = privateTempFolder("Quenlor");
    std::string path = folder ? joinPath(*folder, "example.txt") : std::string("example.txt");
    std::string error = folder ? std::string() : std::string("临时文件夹不可用");
    if (!folder || !writeFileAtomically(path, Utf16LeWithMark(code), &error)) {
        uiServices().messageBox(this, QStringLiteral("无法写入 %1：%2").arg(qs(path), qs(error)), kCaption,
                                MB_OK | MB_ICONERROR);
        return;
    }
    // On the clipboard before any message, which waits for the user.
    CopyToClipboard(QStringLiteral("int main"));
    openOrShowPath(this, path);
}

// The flow chart is a PDF named after the chip, found by ChipDataPath from the first example
// string under the host's data folder. A chip name that is not a plain file name is refused before
// any path is built.
void CSetParameter::OnFlowChart() {
    const std::string example = m_entry.examples.empty() ? std::string() : m_entry.examples[0];
    const std::string chipFolder = joinPath(GetHostDir() + "data", m_chipName);
    const std::string path =
        isPlainFileName(m_chipName) ? ChipDataPath(chipFolder, example, m_chipName + ".pdf") : std::string();
    if (path.empty()) {
        uiServices().messageBox(this, QStringLiteral("流程图路径无效：%1").arg(qs(example)), kCaption,
                                MB_OK | MB_ICONERROR);
        return;
    }
    openOrShowPath(this, path);
}

}  // namespace quenlor::quillet
