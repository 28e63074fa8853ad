/*
 * Builds and runs the programmer's main window. The left panel holds the device and port choice,
 * the chip light, the checksum list, the command buttons, the progress bar and the log. The right
 * panel holds a memory dump under a heading that scrolls with it, and the window also has a menu
 * bar and four status panes. Command buttons and menu commands all go through runCommand, which
 * checks the same computed control states that enable the widgets and then calls a registered
 * handler or a built-in. Start-up runs in two steps: OnInitDialog loads settings, the chip catalog
 * and fonts and marks the window busy, and CompleteStartup runs after the first paint to create
 * and attach the chip family's burner and start the device monitor. Burner and worker code reach
 * the window through service methods that hop to the UI thread, TryBeginOperation and
 * EnableControls hand the controls to one operation at a time, and closing is refused while busy.
 */
#include "programmer_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "about_dlg.h"
#include "page_dlg.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/first_paint.h"
#include "platform/qt/screen_fit.h"
#include "platform/qt/ui_services.h"
#include "platform/qt/ui_thread.h"
#include "platform/ui_post.h"
#include "programmer/core/burner_family_files.h"
#include "programmer/core/device_monitor.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/settings_dialogs.h"
#include "qt_log_pane.h"
#include "standins/corvix/corvix.h"

namespace quenlor {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }


}  // namespace

// Looks the icon path up case-insensitively under the executable's directory, so the DEV tree's
// spelling on disk need not match.
QString findProgramIcon() {
    return QString::fromStdString(findPathCaseInsensitive(executableDir(), "Dev/ico.dll"));
}

// Averages the two DPI values and adds a quarter step per full 24 DPI above 96, never going below
// 1.0. For example, 144 and 144 give q = 2 and a scale of 1.5, and 120 gives 1.25. 72 gives q =
// -1, which the max lifts to 1.0, and 110 gives q = 0 because integer division truncates.
double DisplayScale(int dpiX, int dpiY) {
    const int c = (dpiX + dpiY) / 2;
    const int q = (c - 96) / 24;
    return std::max(1.0, 1.0 + 0.25 * q);
}

CProgrammerDlg::CProgrammerDlg(ProfileStore& profile, int langId, QWidget* parent)
    : QDialog(parent),
      profile_(profile),
      m_langId(langId),
      m_pReadBuffer(std::make_unique<uint8_t[]>(kReadBufferSize)),
      m_device(profile) {
    setObjectName("103");
    m_iconPath = findProgramIcon();
    // Restarting means starting this same executable detached with no arguments; reject calls this
    // once after a language switch.
    m_relaunch = [] { return QProcess::startDetached(QString::fromStdString(executablePath()), {}); };
    // A missing key counts as 1, so the option is on unless the profile holds 0; the destructor
    // writes the current value back.
    m_bOnLineOption = profile_.getInt("SET", "OnLineOption", 1) != 0;
    // Installed before any control exists, so a profile write that fails during construction is
    // already reported.
    reportUnsavedSettings();

    // buildControls must run first: it creates logPane_, which the log sink on the next line
    // wraps.
    buildControls();
    logSink_ = std::make_unique<LogSink>(*logPane_);
    m_pLog = &CLogOutput::Instance();
    // The process-wide log now writes into this window's pane; the destructor takes the sink back
    // only if it is still this one.
    m_pLog->SetSink(logSink_.get());

    // Clicking the chip light opens the chip choice.
    connect(&m_light, &CColorStatic::clicked, this, &CProgrammerDlg::SelectChip);
    connect(&m_light, &CColorStatic::resetProgressRequested, this, &CProgrammerDlg::OnResetProgress);
    setWindowTitle(m_strProgramName);
    ApplyControlStates();
}

// Teardown order matters: the worker ends before anything it may touch is destroyed, and the
// monitor stops before the burner goes, so no queued device change finds a half-destroyed window.
CProgrammerDlg::~CProgrammerDlg() {
    // A worker still giving the controls back finishes first.
    joinWorker();
    // No device notice may arrive while the rest goes.
    m_deviceMonitor.reset();
    profile_.writeInt("SET", "OnLineOption", m_bOnLineOption ? 1 : 0);
    // The installed handler refers to this window; clearing it stops later profile writes from
    // posting a message for a window that is gone.
    profile_.setWriteFailureHandler({});
    m_pOptionView.reset();
    m_pBurner.reset();
    // Another window may have taken the log meanwhile; only a sink still pointing at this window's
    // is cleared.
    if (m_pLog && m_pLog->Sink() == logSink_.get()) m_pLog->SetSink(nullptr);
}

// Looks the id up in the shared text table in the language this window was created with.
QString CProgrammerDlg::text(int id) const { return qs(programmerTexts().text(id, m_langId)); }

// The operation panel is built before the memory panel because it creates logEdit_. The filters
// installed at the end need all three watched widgets to exist.
void CProgrammerDlg::buildControls() {
    auto* body = new QHBoxLayout;
    body->addWidget(buildOperationPanel());
    body->addLayout(buildMemoryPanel(), 1);
    buildStatusBar();

    auto* layout = new QVBoxLayout(this);
    buildMenu();
    // Calls buildMenu, which needs the panels built so it can compute control states; its menu bar
    // then goes above the body.
    layout->setMenuBar(menuBar_);
    layout->addLayout(body, 1);
    layout->addWidget(m_statusBar);
    resize(1120, 760);

    connect(m_comboDevice, &QComboBox::activated, this, &CProgrammerDlg::OnSelchangeDevice);
    connect(m_comboPort, &QComboBox::activated, this, &CProgrammerDlg::OnSelchangePort);
    // The resize filters keep the dump's row width and the checksum column widths in step with the
    // layout; see eventFilter.
    m_editMemory->installEventFilter(this);
    logEdit_->installEventFilter(this);
    m_listChecksum->viewport()->installEventFilter(this);
}

// Each command button is registered in buttons_ under its id so that ApplyControlStates can enable
// it. A click goes through runCommand, so the button obeys the same gate as menu commands and
// keys.
QPushButton* CProgrammerDlg::makeCommandButton(int id, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::number(id));
    // Enter never presses a button: only a click or Space does.
    b->setAutoDefault(false);
    buttons_[id] = b;
    connect(b, &QPushButton::clicked, this, [this, id] { runCommand(id); });
    return b;
}

// Device, port, chip, the command buttons, progress and log.
QWidget* CProgrammerDlg::buildOperationPanel() {
    // Chinese and English layouts differ in captions, group object names and log wrapping;
    // everything else is shared.
    const bool zh = isChinese(m_langId);
    auto tr2 = [&](const char* chinese, const char* english) { return QString::fromUtf8(zh ? chinese : english); };
    // A group gets the given object name only in the Chinese layout and only when the id is
    // non-empty. The file and operate groups set theirs afterwards in both languages.
    auto group = [&](const char* id, const QString& title) {
        auto* g = new QGroupBox(title, this);
        if (zh && *id) g->setObjectName(id);
        return g;
    };

    // Device and port.
    auto* deviceGroup = group("1190", tr2("设备选择", "Device"));
    m_comboDevice = new QComboBox(deviceGroup);
    m_comboDevice->setObjectName(QString::number(IDC_DEVICE));
    (new QVBoxLayout(deviceGroup))->addWidget(m_comboDevice);
    auto* portGroup = group("1191", tr2("端口选择", "Port"));
    m_comboPort = new QComboBox(portGroup);
    m_comboPort->setObjectName(QString::number(IDC_PORT));
    (new QVBoxLayout(portGroup))->addWidget(m_comboPort);
    auto* topRow = new QHBoxLayout;
    topRow->addWidget(deviceGroup, 1);
    topRow->addWidget(portGroup, 2);

    // Chip light and checksums.
    auto* chipGroup = group("1192", tr2("芯片选择:", "Chip Model"));
    m_light.setParent(chipGroup);
    m_light.setMinimumHeight(80);
    (new QVBoxLayout(chipGroup))->addWidget(&m_light);
    // Two unnamed columns, caption and value, filled by AddChecksumRow; sizeChecksumColumns splits
    // the width between them.
    m_listChecksum = new QTreeWidget(this);
    m_listChecksum->setObjectName(QString::number(IDC_CHECKSUMS));
    m_listChecksum->setRootIsDecorated(false);
    m_listChecksum->setColumnCount(2);
    m_listChecksum->setHeaderLabels({"0", "1"});
    m_listChecksum->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* chipRow = new QHBoxLayout;
    // The chip group and the checksum list share the row in the ratio 176 to 102.
    chipRow->addWidget(chipGroup, 176);
    chipRow->addWidget(m_listChecksum, 102);

    auto* fileGroup = group("", tr2("文件", "File"));
    fileGroup->setObjectName("1013");
    auto* fileRow = new QHBoxLayout(fileGroup);
    fileRow->addWidget(makeCommandButton(IDC_OPEN, tr2("打开", "Open")));
    fileRow->addWidget(makeCommandButton(IDC_SAVE, tr2("保存", "Save")));
    fileRow->addWidget(makeCommandButton(IDC_PIN_ASSIGNMENT, tr2("脚位图", "Pin Assignment")));

    auto* operateGroup = group("", tr2("烧录", "Operate"));
    operateGroup->setObjectName("1017");
    auto* operateRow = new QHBoxLayout(operateGroup);
    operateRow->addWidget(makeCommandButton(IDC_DOWNLOAD, tr2("下载", "Download")));
    operateRow->addWidget(makeCommandButton(IDC_PROGRAM, tr2("烧录", "Program")));
    operateRow->addWidget(makeCommandButton(IDC_READ, tr2("读取", "Read")));
    operateRow->addWidget(makeCommandButton(IDC_SETTINGS, tr2("设置", "Settings")));

    // The initial range of 0 to 100 only stands until an operation calls SetProgressRange.
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QString::number(IDC_PROGRESS));
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);

    logEdit_ = new QPlainTextEdit(this);
    logEdit_->setObjectName(QString::number(IDC_LOG));
    logEdit_->setReadOnly(true);
    // The English layout scrolls sideways; the Chinese one wraps.
    logEdit_->setLineWrapMode(zh ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    logPane_ = std::make_unique<QtLogPane>(logEdit_);

    auto* left = new QVBoxLayout;
    left->addLayout(topRow);
    left->addLayout(chipRow);
    left->addWidget(fileGroup);
    left->addWidget(operateGroup);
    left->addWidget(m_pProgress);
    left->addWidget(logEdit_, 1);
    auto* leftWidget = new QWidget(this);
    leftWidget->setLayout(left);
    // The left panel keeps a fixed width of 500, so a window resize only changes the memory
    // panel's width.
    leftWidget->setFixedWidth(500);
    left->setContentsMargins(0, 0, 0, 0);
    return leftWidget;
}

QVBoxLayout* CProgrammerDlg::buildMemoryPanel() {
    // Memory display.
    auto* memoryGroup = new QGroupBox(QStringLiteral("Memory display"), this);
    memoryGroup->setObjectName("1064");
    auto* fields = new QHBoxLayout(memoryGroup);
    auto label = [&](const char* id, const char* caption) {
        auto* l = new QLabel(QString::fromUtf8(caption), memoryGroup);
        l->setObjectName(id);
        fields->addWidget(l);
    };
    label("1065", "Address:");
    m_comboAddress = new QComboBox(memoryGroup);
    m_comboAddress->setObjectName(QString::number(IDC_ADDRESS));
    m_comboAddress->setEditable(true);
    // Ten characters is just enough for a 0x prefix and eight hex digits.
    m_comboAddress->lineEdit()->setMaxLength(10);
    fields->addWidget(m_comboAddress, 2);
    label("1070", "Size:");
    m_editSize = new QLineEdit(memoryGroup);
    m_editSize->setObjectName(QString::number(IDC_SIZE));
    m_editSize->setMaxLength(8);
    // Room for every digit the fields take, at the smallest window too.
    m_editSize->setMinimumWidth(m_editSize->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
    m_comboAddress->setMinimumWidth(m_comboAddress->fontMetrics().horizontalAdvance(QStringLiteral("0x00000000")) + 40);
    fields->addWidget(m_editSize, 1);
    label("1071", "Data Width:");
    m_comboDataWidth = new QComboBox(memoryGroup);
    m_comboDataWidth->setObjectName(QString::number(IDC_DATA_WIDTH));
    m_comboDataWidth->setEditable(true);
    // The index (0, 1, 2) is what DataWidthIndex reports; the combo is editable but an edit does
    // not change that index.
    m_comboDataWidth->addItems({"8 bits", "16 bits", "32 bits"});
    m_comboDataWidth->setCurrentIndex(0);
    fields->addWidget(m_comboDataWidth, 1);
    // A user change of the width asks the burner to redraw; SetDataWidthIndex blocks this signal,
    // so setting the width from code triggers no redraw.
    connect(m_comboDataWidth, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeDataWidth(); });

    // The heading is a one-line view of the same kind as the dump below it,
    // so its columns stand over the dump's and scroll with them.
    m_editMemoryHead = new QPlainTextEdit(this);
    // The heading has no scroll bars and no focus; its horizontal position comes only from the
    // dump's scroll bar.
    m_editMemoryHead->setObjectName(QString::number(IDC_MEMORY_HEAD));
    m_editMemoryHead->setReadOnly(true);
    m_editMemoryHead->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editMemoryHead->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editMemoryHead->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editMemoryHead->setFocusPolicy(Qt::NoFocus);
    m_editMemory = new QPlainTextEdit(this);
    m_editMemory->setObjectName(QString::number(IDC_MEMORY));
    m_editMemory->setReadOnly(true);
    m_editMemory->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editMemory->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Each scroll of the dump moves the heading to the same offset, which keeps column titles over
    // their columns.
    connect(m_editMemory->horizontalScrollBar(), &QScrollBar::valueChanged, m_editMemoryHead->horizontalScrollBar(),
            &QScrollBar::setValue);
    // A range change can move the dump's position without passing through the value link above, so
    // the heading is re-aligned here too.
    connect(m_editMemory->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        m_editMemoryHead->horizontalScrollBar()->setValue(m_editMemory->horizontalScrollBar()->value());
    });
    // The heading leaves room for the dump's scroll bar, so both scroll as far.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(0);
    heading->addWidget(m_editMemoryHead, 1);
    // A spacer as wide as the dump's vertical scroll bar makes the heading's visible width match
    // the dump's text area.
    heading->addSpacing(m_editMemory->verticalScrollBar()->sizeHint().width());
    auto* right = new QVBoxLayout;
    right->addWidget(memoryGroup);
    right->addLayout(heading);
    right->addWidget(m_editMemory, 1);
    return right;
}

// Sets up four panes. Pane 0 shows ready or wait, pane 1 shows the chip family, and panes 2 and 3
// start with their caption texts. Only the last pane stretches.
void CProgrammerDlg::buildStatusBar() {
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    const int paneWidths[4] = {40, 100, 200, 200};
    const int paneTexts[4] = {IDS_READY, IDS_PANE_FAMILY, IDS_PANE_LINK, IDS_PANE_POWER};
    for (int i = 0; i < 4; ++i) {
        m_panes[static_cast<size_t>(i)] = new QLabel(text(paneTexts[i]), m_statusBar);
        m_panes[static_cast<size_t>(i)]->setObjectName(QString::number(paneTexts[i]));
        m_panes[static_cast<size_t>(i)]->setMinimumWidth(paneWidths[i]);
        m_panes[static_cast<size_t>(i)]->setFrameStyle(QFrame::Panel | QFrame::Raised);
        // A stretch of 1 on the last pane only sends all spare width there, so the first three
        // keep their minimum widths.
        m_statusBar->addWidget(m_panes[static_cast<size_t>(i)], i == 3 ? 1 : 0);
    }
}

void CProgrammerDlg::buildMenu() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName("32772");
    const TextTable& t = programmerTexts();
    // Each menu item is registered in commands_ under its id, gets its text from the table, and
    // runs through runCommand, the same gate the buttons use.
    auto add = [&](QMenu* menu, int id, bool checkable = false) {
        QAction* a = menu->addAction(text(id));
        a->setObjectName(QString::number(id));
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
        commands_[id] = a;
        return a;
    };
    QMenu* file = menuBar_->addMenu(text(POPUP_FILE));
    add(file, ID_OPEN_FILE);
    add(file, ID_SAVE_FILE);
    QMenu* mode = menuBar_->addMenu(text(POPUP_MODE));
    QMenu* burning = mode->addMenu(text(POPUP_BURNING_MODE));
    // The four burning modes and the other checkable items get their checked state from the
    // computed control states, not from their own toggling.
    for (int id : {ID_MODE_RND, ID_MODE_ISP, ID_MODE_PRODUCTION, ID_MODE_SERVICE}) add(burning, id, true);
    add(mode, ID_AUTO_MASS_MODE, true);
    QMenu* online = menuBar_->addMenu(text(POPUP_ONLINE_OPERATE));
    for (int id : {ID_ERASE, ID_BLANK, ID_PROGRAM, ID_VERIFY, ID_OPTION_BYTES}) add(online, id);
    QMenu* edit = menuBar_->addMenu(text(POPUP_EDIT));
    for (int id : {ID_RESET_CONFIG, ID_EDIT_CODE, ID_EDIT_EEPROM}) add(edit, id);
    QMenu* mcu = menuBar_->addMenu(text(POPUP_MCU));
    for (int id : {ID_OFFLINE_ISP_FIRMWARE, ID_CLEAR_PASSWORD, ID_CLEAR_ISP}) add(mcu, id, true);
    QMenu* device = menuBar_->addMenu(text(POPUP_DEVICE));
    add(device, ID_GET_DEVICE_UID);
    add(device, ID_QUALITY);
    QMenu* firmware = menuBar_->addMenu(text(POPUP_FIRMWARE));
    add(firmware, ID_UPDATE_FIRMWARE);
    QMenu* language = menuBar_->addMenu(text(POPUP_LANGUAGE));
    add(language, ID_LANGUAGE_CHINESE, true);
    add(language, ID_LANGUAGE_ENGLISH, true);
    helpMenu_ = menuBar_->addMenu(text(POPUP_HELP));
    for (int id : {ID_PIN_ASSIGNMENT, ID_VIEW_HELP, ID_APP_ABOUT}) add(helpMenu_, id);
    // The system menu's About item, as an ordinary action.
    const QString aboutBox = QString::fromStdString(t.text(IDS_ABOUTBOX, m_langId));
    // The About item exists only if the table has text for it in this language; it goes to
    // OnSysCommand rather than runCommand.
    if (!aboutBox.isEmpty()) {
        helpMenu_->addSeparator();
        QAction* a = helpMenu_->addAction(aboutBox);
        a->setObjectName("sys16");
        connect(a, &QAction::triggered, this, [this] { OnSysCommand(kSysCommandAbout); });
    }
    // States are computed again each time a menu opens, so an item shows the burner's current
    // facts even if nothing called ApplyControlStates since they changed.
    for (QMenu* m : {file, mode, burning, online, edit, mcu, device, firmware, language, helpMenu_})
        connect(m, &QMenu::aboutToShow, this, &CProgrammerDlg::UpdateCommandStates);
    registerCommands();
    // The first pass runs once all actions exist; Command() below needs both language actions to
    // be registered.
    UpdateCommandStates();
}

// Returns nullptr for an id that was never added through buildMenu.
QAction* CProgrammerDlg::Command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

// Commands that have no entry in the computed rule set keep whatever state they had.
void CProgrammerDlg::UpdateCommandStates() {
    const ControlStates s = CurrentControlStates();
    for (auto& [id, action] : commands_) {
        const auto it = s.commands.find(id);
        if (it == s.commands.end()) continue;
        action->setEnabled(it->second.enabled);
        if (action->isCheckable()) action->setChecked(it->second.checked);
        // A rule with a textId of 0 keeps the command's own id as its caption id; a non-zero
        // textId lets the rule swap the caption.
        action->setText(text(it->second.textId ? it->second.textId : id));
    }
    // Nothing restarts the program while an operation runs.
    const bool idle = !IsBusy();
    // The language items are set after the loop, so their checked state and enablement come from
    // the running language and the busy flag, whatever a rule says.
    Command(ID_LANGUAGE_CHINESE)->setChecked(m_langId == kLangChinese);
    Command(ID_LANGUAGE_ENGLISH)->setChecked(m_langId == kLangEnglish);
    Command(ID_LANGUAGE_CHINESE)->setEnabled(idle);
    Command(ID_LANGUAGE_ENGLISH)->setEnabled(idle);
}

// ---- start-up

void CProgrammerDlg::OnInitDialog() {
    // Puts the ready text back in pane 0 before anything else.
    m_panes[0]->setText(text(IDS_READY));
    m_strExeDir = executableDir();
    m_strDevDir = joinPath(m_strExeDir, "DEV");
    m_strFirmwareDir = joinPath(m_strExeDir, "Firmware");
    // Everything below depends on these two loads: the program name and version, the default chip,
    // the file suffixes and the chip families.
    LoadSettings(m_strDevDir, m_settings);
    LoadChipCatalog(joinPath(m_strDevDir, "Mcu.ini"), m_catalog);

    m_strProgramName = qs(m_settings.name);
    m_strProgramVersion = qs(m_settings.version);
    setWindowTitle(baseTitle());
    if (corvix::isSimulated()) m_pLog->PrintText(1, programmerTexts().text(IDS_SIMULATED_NOTE, m_langId));

    // The chip is resolved in three steps. First the profile's last chip is used if its device
    // file exists. Otherwise the settings' initial chip is used. If that chip's family is unknown
    // to the catalog, the first chip of the first family is used.
    m_strChip = profile_.getString("SET", "Mcu", m_settings.initMcu);
    if (!CheckDeviceConfig(m_strChip)) m_strChip = m_settings.initMcu;
    if (m_catalog.FindType(m_strChip) == kNoChipFamily) {
        m_strChip.clear();
        // Only the first family is searched, series by series. If none of its series has a chip,
        // m_strChip stays empty and CompleteStartup reports that no chip is chosen.
        for (const auto& family : m_catalog.Families()) {
            for (const auto& series : family.series) {
                if (!series.chips.empty()) {
                    m_strChip = series.chips.front();
                    break;
                }
            }
            break;  // the first family only
        }
    }

    // Device combo, fonts, data width.
    {
        // The blocker stops filling the combo from running OnSelchangeDevice, which would write
        // the device back to the profile.
        const QSignalBlocker block(m_comboDevice);
        m_comboDevice->addItems({"LINK", "TQ"});
        // Any stored device index other than 0 shows as the second entry.
        m_comboDevice->setCurrentIndex(m_device.index == 0 ? 0 : 1);
    }
    // m_displayScale stays at its previous value when the window has no screen yet.
    if (const QScreen* s = screen()) m_displayScale = DisplayScale(s->logicalDotsPerInchX(), s->logicalDotsPerInchY());
    m_fonts[0] = QFont("Consolas", 17);
    m_fonts[1] = QFont("Consolas", 11);
    m_fonts[2] = QFont(QString::fromUtf8("宋体"), 9);
    m_fonts[3] = QFont(QString::fromUtf8("宋体"), 9);
    m_light.setFont(m_fonts[0]);
    logEdit_->setFont(m_fonts[1]);
    m_listChecksum->setFont(m_fonts[2]);
    // At a scale above 1.0 the dump uses the smaller table font, so more columns fit in the same
    // width.
    const QFont& viewFont = m_displayScale > 1.0 ? m_fonts[2] : m_fonts[1];
    m_editMemoryHead->setFont(viewFont);
    m_editMemory->setFont(viewFont);
    // The heading is exactly one text line tall: line spacing, plus two frames, plus two document
    // margins, plus 2. For example, with a line spacing of 14, a frame of 1 and a margin of 4 this
    // gives 14 + 2 + 8 + 2 = 26.
    const int headingHeight = QFontMetrics(viewFont).lineSpacing() + 2 * m_editMemoryHead->frameWidth() +
                              2 * static_cast<int>(m_editMemoryHead->document()->documentMargin()) + 2;
    m_editMemoryHead->setFixedHeight(headingHeight);
    sizeChecksumColumns();

    // The chip's burner (device-file decipher, image reset, port scan) is not
    // needed for the first picture: it is set up once the window has painted.
    // Until then the window counts as busy, so nothing acts on a half-set-up
    // burner.
    m_startupPending = true;
    // Applied while m_startupPending is set, so the controls come up disabled.
    ApplyControlStates();
    runAfterFirstPaint(this, [this] { CompleteStartup(); });
}

// Runs once. The guard makes a second call return at once, and the flag is cleared before anything
// else so that the states applied at the end no longer count start-up as busy.
void CProgrammerDlg::CompleteStartup() {
    if (!m_startupPending) return;
    m_startupPending = false;
    // Decoding the icon loads image plug-ins; the first picture does without it.
    if (!m_iconPath.isEmpty()) m_icon = QIcon(m_iconPath);
    // Without the DEV tree's icon the window still has one for the task bar.
    setWindowIcon(m_icon.isNull() || m_icon.availableSizes().isEmpty() ? QIcon(":/quenlor/vx-programmer.svg") : m_icon);
    // With no chip there is no burner to build; the port list is still filled so the user sees the
    // connected hardware.
    if (m_strChip.empty()) {
        m_pLog->PrintText(1, programmerTexts().text(IDS_NO_CHIP, m_langId));
        reportNoBurner({});
        OnDeviceChange();
    } else if (SwitchBurner(m_catalog.FindType(m_strChip))) {
        // The steps run in a fixed order: load the family's configuration, build the view, reset
        // the image, then attach again with the burner's own device.
        m_pBurner->LoadConfig(m_strDevDir, true);
        m_pBurner->InitMainView();
        m_pBurner->ResetConfig(1);
        m_pBurner->Attach(this, m_strChip, m_pBurner->m_device);
    }
    // Passing false shows the family pane even for families whose pane is meant to appear only on
    // a chip choice.
    setFamilyPane(m_pBurner ? m_pBurner->m_family : -1, false);
    // Puts the chip name on the light and sets the progress bar back to 0.
    SetResultState(kChip);
    if (m_pBurner) m_pBurner->UpdateChecksums();

    // Watch for programmers joining and leaving; the notice comes on another thread.
    m_deviceMonitor = startDeviceChangeMonitor([this] {
        // The monitor's thread only queues the call; OnDeviceChange itself runs on the UI thread.
        QMetaObject::invokeMethod(this, [this] { OnDeviceChange(); }, Qt::QueuedConnection);
    });
    ApplyControlStates();
    // The version check comes last, once the window is usable.
    if (m_settings.checkSoftwareVer) CheckSoftwareVersion();
}

// The title is the name followed by " V" and the version, for example "Name V1.2".
QString CProgrammerDlg::baseTitle() const {
    QString title = m_strProgramName + " V" + m_strProgramVersion;
    // Nobody may mistake a simulated run for work on real hardware.
    if (corvix::isSimulated()) title += QStringLiteral(" [") + text(IDS_SIMULATED_TITLE) + QStringLiteral("]");
    return title;
}

void CProgrammerDlg::reportNoBurner(const std::string& reason) {
    // An empty reason is skipped, so only the fixed no-burner line is printed.
    if (!reason.empty()) m_pLog->PrintText(1, reason);
    m_pLog->PrintText(1, programmerTexts().text(IDS_NO_BURNER, m_langId));
}

// Pane 1 shows the family's own text in the current language. It is cleared when the family has no
// file entry, or on a chip choice for a family whose pane is not meant to appear then.
void CProgrammerDlg::setFamilyPane(int familyCode, bool chipChoice) {
    QString t;
    if (const std::optional<BurnerFamilyFiles> files = FamilyFiles(familyCode);
        files && !(chipChoice && !files->paneOnChipChoice)) {
        const std::string_view text = isChinese(m_langId) ? files->paneZh : files->paneEn;
        t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    m_panes[1]->setText(t);
}

// ---- chip choice

bool CProgrammerDlg::SwitchBurner(int familyCode) {
    // A switch within the same family keeps the existing burner and its state, and does not
    // rewrite the profile.
    if (m_pBurner && m_pBurner->m_family == familyCode) return true;
    // The old burner is destroyed before the new one is created, so two burners never exist at
    // once.
    m_pBurner.reset();
    std::string failure;
    // On failure CreateBurner leaves the reason in failure, which reportNoBurner prints before its
    // fixed line.
    m_pBurner = CreateBurner(familyCode, profile_, &failure, m_langId);
    // The family pane follows every switch, a file's included.
    setFamilyPane(m_pBurner ? familyCode : -1, true);
    if (!m_pBurner) {
        reportNoBurner(failure);
        // The port list is rebuilt even without a burner, because it then lists no serial ports.
        OnDeviceChange();
        return false;
    }
    // The burner takes the device the user chose, whatever the profile held.
    m_pBurner->Attach(this, m_strChip, m_device);
    // A new burner learns the current dump width at once instead of waiting for the next resize.
    updateRowWidth();
    // The family is saved only when a burner was actually created.
    profile_.writeInt("SET", "Programmer", familyCode);
    // Serial ports appear only if the new burner's capabilities include them, so the port list
    // follows the switch.
    OnDeviceChange();
    return true;
}

// A chip is usable only if its name passes isPlainFileName and its family's device file path is
// non-empty and exists in the DEV directory.
bool CProgrammerDlg::CheckDeviceConfig(const std::string& chip) const {
    if (!isPlainFileName(chip)) return false;
    const std::string path = FamilyDeviceFilePath(m_catalog.FindType(chip), m_strDevDir, chip);
    return !path.empty() && fileExists(path);
}

// Copies the catalog's families, series and chip names into the form the chip dialog takes.
std::vector<ChipTreeFamily> CProgrammerDlg::chipTree() const {
    std::vector<ChipTreeFamily> tree;
    for (const auto& family : m_catalog.Families()) {
        ChipTreeFamily f{family.name, {}};
        for (const auto& series : family.series) f.series.push_back({series.name, series.chips});
        tree.push_back(std::move(f));
    }
    return tree;
}

// Nothing changes on a cancelled dialog, on a missing dialog service or on a chip without its
// device file. Otherwise the chip is saved, the burner is switched if the family changed, and the
// configuration, mode and image are set up again.
void CProgrammerDlg::SelectChip() {
    if (IsBusy()) return;
    // Without a burner the choice is still open: it is how the user leaves a
    // family that has none.
    const int oldMode = m_pBurner ? m_pBurner->Mode() : -1;
    // The old mode and family are taken before any switch, because the burner they come from may
    // be replaced below.
    const int oldFamily = m_pBurner ? m_pBurner->m_family : -1;
    const std::string current = m_pBurner ? m_pBurner->m_strChipName : m_strChip;

    std::string chosen;
    SettingsDialogs* dialogs = settingsDialogs();
    if (!dialogs || dialogs->SelectChip(current, chipTree(), chosen) != kDialogOk) return;
    // A chip without its device file changes nothing.
    if (!CheckDeviceConfig(chosen)) {
        m_pLog->PrintText(1, programmerTexts().text(IDS_CONFIG_FILE_MISSING, m_langId));
        return;
    }
    m_strChip = chosen;
    // The old burner gets the new name first. A same-family choice leaves SwitchBurner a no-op, so
    // LoadConfig below then loads the chosen chip's configuration.
    if (m_pBurner) m_pBurner->Attach(this, chosen, m_pBurner->m_device);
    profile_.writeString("SET", "Mcu", chosen);
    // The log is cleared before the switch, so the messages the switch prints stay visible.
    m_pLog->Clear();
    const int family = m_catalog.FindType(chosen);
    // After a failed switch the family pane is cleared and the light shows the chosen name from
    // m_strChip, since no burner is left to supply one.
    if (!SwitchBurner(family)) {
        setFamilyPane(-1, true);
        SetResultState(kChip);
        ApplyControlStates();
        return;
    }
    m_pBurner->LoadConfig(m_strDevDir, true);
    m_pBurner->InitMainView();
    // Service mode survives only a change of chip within the same family; any other change takes
    // the mode ApplyBurnMode reapplies.
    if (oldMode == kModeService && oldFamily == family) m_pBurner->SetModeValue(kModeService);
    ApplyBurnMode(family, kModeReapply);
    m_pBurner->ResetConfig(1);
    m_pBurner->Attach(this, m_strChip, m_pBurner->m_device);
    setFamilyPane(family, true);
    SetResultState(kChip);
    ApplyControlStates();
}

// Once a burner exists its device wins over the dialog's copy.
DeviceSelection CProgrammerDlg::currentDevice() const { return m_pBurner ? m_pBurner->m_device : m_device; }

void CProgrammerDlg::OnSelchangeDevice(int index) {
    // While busy, or for index -1, the choice is not applied.
    if (IsBusy() || index < 0) return;
    DeviceSelection device;
    device.index = index;
    device.name = m_comboDevice->itemText(index).toStdString();
    // The dialog keeps its own copy too, so a later SwitchBurner can attach the new burner to this
    // device.
    m_device = device;
    if (m_pBurner) {
        m_pBurner->Attach(this, m_pBurner->m_strChipName, device);
        m_pBurner->RefreshView();
    }
    OnDeviceChange();
    // The index is stored, so the same device entry is chosen on the next run.
    profile_.writeInt("Settings", "Device", index);
}

void CProgrammerDlg::OnSelchangePort(int index) {
    // Port indices are kept as 8-bit values, so entries past 255 cannot be chosen.
    if (index < 0 || index > 255) return;
    m_port.Select(static_cast<uint8_t>(index));
    ApplyControlStates();
}

void CProgrammerDlg::SetSerialListerForTesting(CPort::SerialLister lister) {
    m_port.SetSerialLister(std::move(lister));
    OnDeviceChange();
}

void CProgrammerDlg::OnDeviceChange() {
    // The port list is always rebuilt for the device currently in use, whether the burner's or the
    // dialog's.
    m_port.SetDevice(currentDevice());
    m_port.Refresh(m_pBurner && m_pBurner->Capabilities().serialPorts);
    const auto entries = m_port.Entries();
    {
        // The blocker keeps refilling the combo from running OnSelchangePort for each added item.
        const QSignalBlocker block(m_comboPort);
        m_comboPort->clear();
        int selected = -1;
        for (size_t i = 0; i < entries.size(); ++i) {
            m_comboPort->addItem(qs(entries[i].name));
            // Each entry's index is set to its position in the combo, so a combo index can be
            // handed straight to m_port.Select.
            m_port.SetEntryIndex(i, static_cast<uint8_t>(i));
            // The first entry marked selected wins. If none is marked, entry 0 is selected both in
            // the port list and in the combo. An empty list leaves the combo empty with nothing
            // selected.
            if (selected < 0 && entries[i].selected) selected = static_cast<int>(i);
        }
        if (!entries.empty()) {
            if (selected < 0) {
                selected = 0;
                m_port.Select(0);
            }
            m_comboPort->setCurrentIndex(selected);
        }
    }
    // The boot-loader state of the port is one input of the control states;
    // a running operation keeps its controls disabled.
    ApplyControlStates();
}

// Runs on each change of the data-width index.
void CProgrammerDlg::OnSelchangeDataWidth() {
    // A running operation owns the burner; the next view refresh takes the width.
    if (m_pBurner && !IsBusy()) m_pBurner->RefreshView();
}

// ---- control states

ControlStates CProgrammerDlg::CurrentControlStates() const {
    ControlInputs in;
    in.busy = IsBusy();
    in.hasBurner = m_pBurner != nullptr;
    if (m_pBurner) in.caps = m_pBurner->Capabilities();
    // Without a burner the mode input is 0.
    in.mode = m_pBurner ? m_pBurner->Mode() : 0;
    in.device = currentDevice().name;
    // The selected port counts as a boot-loader port when its name contains kBootloaderPortName
    // anywhere.
    in.bootloaderPort = m_port.GetSelectedName().find(kBootloaderPortName) != std::string::npos;
    in.autoMassMode = m_bAutoMassMode.load();
    // A running operation owns the burner; its commands are off anyway.
    if (m_pBurner && !in.busy) in.facts = m_pBurner->MenuFacts();
    // All enable and check decisions come from this one function of these inputs, for buttons and
    // menu items alike.
    return ComputeControlStates(in);
}

void CProgrammerDlg::ApplyControlStates() {
    // Production mode hides the image; a mode left for another is one whose
    // password was given.
    setMemoryMasked(m_pBurner && m_pBurner->Mode() == kModeProduction);
    // The mask is updated before the states are computed, so the dump already shows masked or
    // plain text when the controls change.
    const ControlStates s = CurrentControlStates();
    m_comboDevice->setEnabled(s.deviceCombo);
    m_comboPort->setEnabled(s.portCombo);
    const std::pair<int, bool> states[] = {
        {IDC_OPEN, s.open},         {IDC_SAVE, s.save},       {IDC_PIN_ASSIGNMENT, s.pinAssignment},
        {IDC_DOWNLOAD, s.download}, {IDC_PROGRAM, s.program}, {IDC_READ, s.read},
        {IDC_SETTINGS, s.settings},
    };
    // All seven command buttons are listed here; buttons_ holds exactly these ids from
    // buildOperationPanel.
    for (const auto& [id, enabled] : states) buttons_[id]->setEnabled(enabled);
    // Menu items follow the same states as the buttons.
    UpdateCommandStates();
}

// A registered handler takes precedence over a built-in for the same id; the states are reapplied
// after registering.
void CProgrammerDlg::SetCommandHandler(int id, std::function<void()> handler) {
    handlers_[id] = std::move(handler);
    ApplyControlStates();
}

// Buttons map to their own state fields, and the language items are allowed whenever the window is
// idle. Other ids look up their rule, and an id with no rule counts as enabled.
bool CProgrammerDlg::commandEnabled(int id) const {
    const ControlStates s = CurrentControlStates();
    switch (id) {
    case IDC_OPEN: return s.open;
    case IDC_SAVE: return s.save;
    case IDC_PIN_ASSIGNMENT: return s.pinAssignment;
    case IDC_DOWNLOAD: return s.download;
    case IDC_PROGRAM: return s.program;
    case IDC_READ: return s.read;
    case IDC_SETTINGS: return s.settings;
    case ID_LANGUAGE_CHINESE:
    case ID_LANGUAGE_ENGLISH: return !IsBusy();
    default: break;
    }
    const auto it = s.commands.find(id);
    // Help and About have no rule: always there.
    return it == s.commands.end() || it->second.enabled;
}

void CProgrammerDlg::runCommand(int id) {
    // The same rule as the controls' states, whichever way the command came
    // (click, keyboard, menu): nothing reaches the burner while busy.
    if (!commandEnabled(id)) return;
    // Only these commands run without a burner; any other id returns quietly when no burner
    // exists.
    const bool help = id == ID_PIN_ASSIGNMENT || id == ID_VIEW_HELP || id == ID_APP_ABOUT ||
                      id == ID_LANGUAGE_CHINESE || id == ID_LANGUAGE_ENGLISH;
    if (!m_pBurner && !help) return;
    // Here m_pBurner is non-null, because the save ids are not in the help set above.
    if ((id == IDC_SAVE || id == ID_SAVE_FILE) && m_pBurner->Mode() == kModeProduction &&
        !m_pBurner->CheckFilePassword()) {
        // What production mode hides is not written out without the password.
        m_pLog->PrintText(1, programmerTexts().text(IDS_SAVE_NEEDS_PASSWORD, m_langId));
        return;
    }
    // A handler registered with an empty function falls through to the built-in for the same id;
    // an id with neither does nothing.
    if (const auto h = handlers_.find(id); h != handlers_.end() && h->second) {
        h->second();
    } else if (const auto b = builtins_.find(id); b != builtins_.end()) {
        b->second();
    }
}

// m_bFirmwareUpdating is read by TryBeginOperation, so while it is set no new operation can start.
void CProgrammerDlg::SetFirmwareUpdating(bool updating) {
    callOnUiThread([this, updating] {
        m_bFirmwareUpdating.store(updating);
        ApplyControlStates();
    });
}

// The exchange from true to false lets only one caller claim the controls. For example, two
// simultaneous callers both expect true, but the second finds false and gets false back.
bool CProgrammerDlg::TryBeginOperation() {
    bool expected = true;
    if (m_bFirmwareUpdating.load() || !m_bControlsEnabled.compare_exchange_strong(expected, false)) return false;
    // Disables the widgets to match the flag just cleared.
    EnableControls(false, false);
    return true;
}

void CProgrammerDlg::EnableControls(bool enable, bool keep) {
    // The flag changes on the UI thread together with the controls, so a
    // command there never sees one without the other. While a worker holds
    // the window only its own end gives the controls back.
    const bool workerEnd = t_windowWorker;
    // workerEnd is read before the call moves to the UI thread, so it describes the thread that
    // asked for the change.
    callOnUiThread([this, enable, keep, workerEnd] {
        // Disabling is always applied. Re-enabling is applied only from a worker's own end or once
        // m_workerDone is set. With keep set, the flag and the ready pane stay as they are and
        // only the widget states are recomputed.
        if (!keep && !(enable && !workerEnd && !m_workerDone.load())) {
            ShowReadyState(enable);
            m_bControlsEnabled.store(enable);
        }
        ApplyControlStates();
    });
}

// ---- services

void CProgrammerDlg::SetResultState(unsigned state) {
    callOnUiThread([&] {
        // Unknown states leave the light as it is.
        switch (state) {
        case kFail:
            m_light.SetBkColor(kLightFail);
            m_light.setText(QStringLiteral("FAIL"));
            break;
        case kPass:
            m_light.SetBkColor(kLightPass);
            m_light.setText(QStringLiteral("PASS"));
            break;
        case kChip:
            // With a burner the chip name is taken from it, because a loaded file may have changed
            // the chip. Without a burner a non-empty m_strChip is shown, and an empty one keeps
            // the last name shown.
            if (m_pBurner) {
                // A project or burn file may have named another chip.
                m_strChip = m_pBurner->m_strChipName;
                m_strChipName = qs(m_strChip);
            } else if (!m_strChip.empty()) m_strChipName = qs(m_strChip);
            // Showing the chip also sets the progress bar back to 0.
            showProgress(0);
            m_light.SetBkColor(kLightChip);
            m_light.SetChipText(m_strChipName);
            m_light.setText(m_strChipName);
            break;
        case kWait:
            m_light.SetBkColor(kLightWait);
            m_light.setText(QStringLiteral("WAIT"));
            break;
        default:
            break;
        }
    });
}

void CProgrammerDlg::SetProgressRange(int steps) {
    // The upper bound is clamped to 0 through 0xFFFF. For example, 70000 steps give a range of 0
    // to 65535, and -5 gives 0 to 0.
    callOnUiThread([&] { m_pProgress->setRange(0, std::clamp(steps, 0, 0xFFFF)); });
}

void CProgrammerDlg::SetProgressPos(int position) {
    // Posted, never waited for: a busy UI thread must not slow the worker
    // down, and the bar only needs the latest position.
    m_progressLatest.store(position);
    // On the UI thread the bar is set at once.
    if (QThread::currentThread() == thread()) return showProgress(position);
    // At most one queued update is pending at a time. If one is already on its way, only the
    // latest value changes. For example, positions 10, 20 and 30 sent before the UI thread runs
    // give one update showing 30.
    if (m_progressPosted.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before the value is read, so a position stored after the read
            // queues a fresh update.
            m_progressPosted.store(false);
            m_pProgress->setValue(m_progressLatest.load());
        },
        Qt::QueuedConnection);
}

void CProgrammerDlg::showProgress(int position) {
    // A position still on its way must not overwrite this one.
    m_progressLatest.store(position);
    // Also used directly by the UI-thread paths: SetProgressPos, ResetProgress, OnResetProgress
    // and the chip state of SetResultState.
    m_pProgress->setValue(position);
}

void CProgrammerDlg::ResetProgress() { callOnUiThread([this] { showProgress(0); }); }

// Connected to the light's request and already on the UI thread, so it sets the bar directly.
void CProgrammerDlg::OnResetProgress() { showProgress(0); }

void CProgrammerDlg::SetMemoryText(const std::string& t) {
    callOnUiThread([&] {
        // m_memoryText always holds the unmasked text, so that lifting the mask can show it again.
        m_memoryText = t;
        showMemoryText();
    });
}

void CProgrammerDlg::AppendMemoryText(const std::string& t) {
    callOnUiThread([&] {
        // Only the new piece is inserted, masked if needed, instead of redrawing the whole dump.
        m_memoryText += t;
        QTextCursor c = m_editMemory->textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText(shownMemoryText(qs(t)));
    });
}

// Every character except line breaks becomes '*', so the masked dump keeps its rows and their
// lengths.
QString CProgrammerDlg::shownMemoryText(QString text) const {
    if (m_bMemoryMasked) {
        for (QChar& c : text)
            if (c != '\n' && c != '\r') c = '*';
    }
    return text;
}

void CProgrammerDlg::showMemoryText() { m_editMemory->setPlainText(shownMemoryText(qs(m_memoryText))); }

// Returns what the view shows, which is asterisks while the dump is masked.
QString CProgrammerDlg::MemoryText() const { return m_editMemory->toPlainText(); }

void CProgrammerDlg::setMemoryMasked(bool masked) {
    // The dump is redrawn only when the mask actually changes.
    if (m_bMemoryMasked == masked) return;
    m_bMemoryMasked = masked;
    showMemoryText();
}

void CProgrammerDlg::SetMemoryHeading(const std::string& t) {
    callOnUiThread([&] {
        m_editMemoryHead->setPlainText(qs(t));
        // New heading text starts unscrolled, so it is moved back to the dump's current offset.
        m_editMemoryHead->horizontalScrollBar()->setValue(m_editMemory->horizontalScrollBar()->value());
    });
}

void CProgrammerDlg::ResetTitle() {
    callOnUiThread([this] { setWindowTitle(baseTitle()); });
}

void CProgrammerDlg::ClearChecksums() {
    callOnUiThread([this] { m_listChecksum->clear(); });
}

void CProgrammerDlg::AddChecksumRow(const std::string& caption, const std::string& value) {
    callOnUiThread([&] { new QTreeWidgetItem(m_listChecksum, {qs(caption), qs(value)}); });
}

void CProgrammerDlg::SetStatusPane(int pane, const std::string& t) {
    // Only panes 0 to 3 exist; any other index is ignored.
    if (pane < 0 || pane >= static_cast<int>(m_panes.size())) return;
    callOnUiThread([&] { m_panes[static_cast<size_t>(pane)]->setText(qs(t)); });
}

void CProgrammerDlg::ShowReadyState(bool ready) {
    // Pane 0 shows a ready text or a wait text in the running language.
    const char* t = ready ? pickText(m_langId, "就绪", "ready") : pickText(m_langId, "等待", "wait");
    SetStatusPane(0, t);
}

void CProgrammerDlg::ShowOptionRead(const OptionReadback& record) {
    callOnUiThread([&] {
        // Any previous view is destroyed before m_optionRead is overwritten, because that view was
        // built on the old copy.
        m_pOptionView.reset();
        // The view works from this copy only: the sender's record is gone
        // once the call returns.
        m_optionRead = record;
        // Without a factory, or when the factory returns no view, only the light changes.
        if (m_optionViewFactory) {
            m_pOptionView = m_optionViewFactory(this, *m_optionRead);
            if (m_pOptionView) {
                keepOnScreen(*m_pOptionView);
                m_pOptionView->show();
            }
        }
        // An option readback is always shown as a FAIL on the light.
        m_light.SetBkColor(kLightFail);
        m_light.setText(QStringLiteral("FAIL"));
    });
}

// The combo is read on the UI thread, and the value is handed back to the caller.
std::string CProgrammerDlg::AddressText() const {
    return callOnUiThread([this] { return m_comboAddress->currentText().toStdString(); });
}

// The list is replaced first and the edit text set last, so the text shown need not be one of the
// items.
void CProgrammerDlg::SetAddressItems(const std::vector<std::string>& items, const std::string& t) {
    callOnUiThread([&] {
        m_comboAddress->clear();
        for (const auto& item : items) m_comboAddress->addItem(qs(item));
        m_comboAddress->setEditText(qs(t));
    });
}

std::string CProgrammerDlg::SizeText() const {
    return callOnUiThread([this] { return m_editSize->text().toStdString(); });
}

void CProgrammerDlg::SetSizeText(const std::string& t) {
    callOnUiThread([&] { m_editSize->setText(qs(t)); });
}

int CProgrammerDlg::DataWidthIndex() const {
    return callOnUiThread([this] { return m_comboDataWidth->currentIndex(); });
}

void CProgrammerDlg::SetDataWidthIndex(int index) {
    callOnUiThread([&] {
        // The blocker keeps a width set from code from triggering OnSelchangeDataWidth and a
        // redraw.
        const QSignalBlocker block(m_comboDataWidth);
        m_comboDataWidth->setCurrentIndex(index);
    });
}

void CProgrammerDlg::SetReadFieldsEnabled(bool enabled) {
    callOnUiThread([&] {
        m_comboAddress->setEnabled(enabled);
        m_editSize->setEnabled(enabled);
        m_comboDataWidth->setEnabled(enabled);
    });
}

std::vector<std::string> CProgrammerDlg::ListChips(uint8_t familyCode) const { return m_catalog.ListChips(familyCode); }

std::string CProgrammerDlg::BurnFileSuffix(int familyCode) const {
    return m_settings.Suffix(familyCode);
}

// An empty caption is replaced by the program name.
int CProgrammerDlg::MessageBox(const std::string& t, const std::string& caption, unsigned flags) {
    return callOnUiThread([&] {
        return uiServices().messageBox(this, qs(t), caption.empty() ? m_strProgramName : qs(caption), flags);
    });
}

bool CProgrammerDlg::RunPageDialog(PageDialogRequest& request) {
    return callOnUiThread([&] {
        CPageDlg dlg(this);
        dlg.m_title = qs(request.title);
        dlg.m_rowUnit = request.rowUnit;
        dlg.m_codeSize = request.codeSize;
        dlg.m_langId = request.langId;
        // m_maxRows takes the full count of states, but only the first kMaxPages of them are
        // copied into the dialog.
        dlg.m_maxRows = request.states.size();
        for (size_t i = 0; i < request.states.size() && i < CPageDlg::kMaxPages; ++i)
            dlg.m_pageStates[i] = request.states[i];
        dlg.OnInitDialog();
        // On cancel the request is left unchanged and false is returned.
        if (uiServices().runDialog(dlg) != QDialog::Accepted) return false;
        const size_t rows = dlg.PageRows();
        // On OK the request's states are replaced by the first PageRows() states from the dialog.
        request.states.assign(dlg.m_pageStates.begin(), dlg.m_pageStates.begin() + static_cast<std::ptrdiff_t>(rows));
        return true;
    });
}

// ---- layout

void CProgrammerDlg::updateRowWidth() {
    if (!m_pBurner) return;
    // MemoryRowWidthFor works from the widths of the dump and the log; a result of 0 leaves the
    // burner's row width unchanged.
    if (const uint8_t width = MemoryRowWidthFor(m_editMemory->width(), logEdit_->width())) m_pBurner->SetRowWidth(width);
}

void CProgrammerDlg::sizeChecksumColumns() {
    const int listWidth = m_listChecksum->viewport()->width();
    // The viewport width is split 4 to 3. For example, 280 pixels give 160 for the caption column
    // and 120 for the value column.
    m_listChecksum->setColumnWidth(0, listWidth * 4 / 7);
    m_listChecksum->setColumnWidth(1, listWidth * 3 / 7);
}

bool CProgrammerDlg::eventFilter(QObject* watched, QEvent* event) {
    // Either watched view's resize can change the dump's row width.
    if (event->type() == QEvent::Resize && (watched == m_editMemory || watched == logEdit_)) updateRowWidth();
    // The list gets its final width only once the window is laid out.
    if (event->type() == QEvent::Resize && watched == m_listChecksum->viewport()) sizeChecksumColumns();
    // The filter only observes: every event still goes on to its widget.
    return QDialog::eventFilter(watched, event);
}

// ---- language, about, closing

void CProgrammerDlg::reportUnsavedSettings() {
    // Writes come from workers as well: the message goes to the UI thread,
    // and not to a window that has gone meanwhile. The value holds for this
    // run whatever the user answers.
    profile_.setWriteFailureHandler([window = QPointer<CProgrammerDlg>(this), langId = m_langId](
                                        const std::string& path, const std::string& reason) {
        // The language is fixed when the handler is installed, so messages stay in this run's
        // language.
        const QString text = QString::fromStdString(programmerText(IDS_SETTING_NOT_SAVED, langId, {path, reason}));
        postToUi([window, text] {
            // The QPointer is checked on the UI thread, so a window destroyed before the post runs
            // gets no message.
            if (window) uiServices().messageBox(window, text, window->m_strProgramName, MB_OK | MB_ICONWARNING);
        });
    });
}

void CProgrammerDlg::switchLanguage(int langId) {
    if (IsBusy()) return;
    // The language takes effect only through a restart that reads LANGID, so a failed write
    // cancels the switch before anything closes.
    if (!profile_.writeInt("Settings", "LANGID", langId)) {
        // Without the new value a restart would come back in the old language.
        m_pLog->PrintText(1, programmerTexts().text(IDS_LANGUAGE_NOT_SAVED, m_langId));
        return;
    }
    m_bRestart = true;
    // The close is posted, so it happens after the menu action that triggered it has returned.
    // reject then starts the new instance.
    QTimer::singleShot(0, this, [this] { close(); });
}

void CProgrammerDlg::OnLanguageChinese() { switchLanguage(kLangChinese); }

void CProgrammerDlg::OnLanguageEnglish() { switchLanguage(kLangEnglish); }

void CProgrammerDlg::OnAbout() {
    CAboutDlg about(this);
    about.m_strName = m_strProgramName;
    about.m_strVersion = m_strProgramVersion;
    about.m_langId = m_langId;
    about.m_iconPath = m_iconPath;
    // The dialog is filled field by field and initialised before it runs.
    about.OnInitDialog();
    uiServices().runDialog(about);
}

void CProgrammerDlg::OnSysCommand(int id) {
    // Only the high bits are compared for About, and only the low four bits for tool debugging.
    if ((id & 0xFFF0) == kSysCommandAbout) {
        OnAbout();
    } else if ((id & 0xF) == kSysCommandToolDebugging) {
        // Nothing happens when no settings-dialog service is available.
        if (SettingsDialogs* dialogs = settingsDialogs()) dialogs->RunToolDebugging();
    }
}

void CProgrammerDlg::keyPressEvent(QKeyEvent* event) {
    // Escape and Enter neither close nor default the main window.
    switch (event->key()) {
    // QDialog would otherwise reject on Escape and press the default button on Enter.
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CProgrammerDlg::closeEvent(QCloseEvent* event) {
    // A close that arrives during an operation is dropped, so the window stays open.
    if (IsBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Every way of closing the window ends here.
void CProgrammerDlg::reject() {
    if (IsBusy()) return;
    // The flag is cleared before the relaunch, so a second reject cannot start another copy.
    if (m_bRestart) {
        m_bRestart = false;  // exactly one new instance
        if (m_relaunch) m_relaunch();
    }
    // An answer must not reach a closed window.
    if (m_versionGetter) m_versionGetter->Abort();
    // After the relaunch and the abort, the dialog closes as usual.
    QDialog::reject();
}

}  // namespace quenlor
