#include "programmer_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "about_dlg.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/ui_services.h"
#include "platform/qt/ui_thread.h"
#include "programmer/core/settings_dialogs.h"
#include "qt_log_pane.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

QString findProgramIcon() {
    return QString::fromStdString(findPathCaseInsensitive(executableDir(), "Dev/ico.dll"));
}

CProgrammerDlg::CProgrammerDlg(ProfileStore& profile, int langId, QWidget* parent)
    : QDialog(parent), profile_(profile), m_langId(langId) {
    setObjectName("103");
    m_iconPath = findProgramIcon();
    if (!m_iconPath.isEmpty()) m_icon = QIcon(m_iconPath);
    if (!m_icon.isNull()) setWindowIcon(m_icon);
    m_relaunch = [] { return QProcess::startDetached(QString::fromStdString(executablePath()), {}); };

    auto* chipGroup = new QGroupBox(QString::fromUtf8(pickText(m_langId, "芯片型号", "Chip Model")), this);
    auto* chipLayout = new QVBoxLayout(chipGroup);
    m_light.setParent(chipGroup);
    m_light.setMinimumHeight(60);
    chipLayout->addWidget(&m_light);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("1152");
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);

    logEdit_ = new QPlainTextEdit(this);
    logEdit_->setObjectName("1041");
    // The English layout scrolls sideways; the Chinese one wraps.
    logEdit_->setLineWrapMode(isChinese(m_langId) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    logPane_ = std::make_unique<QtLogPane>(logEdit_);

    auto* layout = new QVBoxLayout(this);
    buildMenu();
    layout->setMenuBar(menuBar_);
    layout->addWidget(chipGroup);
    layout->addWidget(m_pProgress);
    layout->addWidget(logEdit_, 1);
    resize(720, 560);

    m_pLog = &CLogOutput::Instance();
    m_pLog->SetPane(logPane_.get());

    connect(&m_light, &CColorStatic::clicked, this, [this] {
        if (m_onSelectChip) m_onSelectChip();
    });
    connect(&m_light, &CColorStatic::resetProgressRequested, this, &CProgrammerDlg::OnResetProgress);
    setWindowTitle(m_strProgramName);
}

CProgrammerDlg::~CProgrammerDlg() {
    if (m_pLog && m_pLog->Pane() == logPane_.get()) m_pLog->SetPane(nullptr);
}

void CProgrammerDlg::buildMenu() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName("32772");
    const TextTable& t = programmerTexts();
    auto text = [&](int id) { return QString::fromStdString(t.text(id, m_langId)); };
    auto add = [&](QMenu* menu, int id, auto handler) {
        QAction* a = menu->addAction(text(id));
        a->setObjectName(QString::number(id));
        connect(a, &QAction::triggered, this, handler);
        commands_[id] = a;
        return a;
    };
    QMenu* language = menuBar_->addMenu(text(POPUP_LANGUAGE));
    add(language, ID_LANGUAGE_CHINESE, &CProgrammerDlg::OnLanguageChinese)->setCheckable(true);
    add(language, ID_LANGUAGE_ENGLISH, &CProgrammerDlg::OnLanguageEnglish)->setCheckable(true);
    QMenu* help = menuBar_->addMenu(text(POPUP_HELP));
    add(help, ID_APP_ABOUT, &CProgrammerDlg::OnAbout);
    // The system menu's About item, as an ordinary action.
    const QString aboutBox = QString::fromStdString(t.text(IDS_ABOUTBOX, m_langId));
    if (!aboutBox.isEmpty()) {
        help->addSeparator();
        QAction* a = help->addAction(aboutBox);
        a->setObjectName("sys16");
        connect(a, &QAction::triggered, this, [this] { OnSysCommand(kSysCommandAbout); });
    }
    for (QMenu* m : {language, help}) connect(m, &QMenu::aboutToShow, this, &CProgrammerDlg::UpdateCommandStates);
    UpdateCommandStates();
}

QAction* CProgrammerDlg::Command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

void CProgrammerDlg::UpdateCommandStates() {
    Command(ID_LANGUAGE_CHINESE)->setChecked(m_langId == kLangChinese);
    Command(ID_LANGUAGE_ENGLISH)->setChecked(m_langId == kLangEnglish);
}

void CProgrammerDlg::SetResultState(unsigned state) {
    callOnUiThread([&] {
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
            m_pProgress->setValue(0);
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

void CProgrammerDlg::OnResetProgress() { m_pProgress->setValue(0); }

void CProgrammerDlg::switchLanguage(int langId) {
    if (IsBusy()) return;
    if (!profile_.writeInt("Settings", "LANGID", langId)) {
        // Without the new value a restart would come back in the old language.
        m_pLog->PrintText(1, pickText(m_langId, "无法保存语言设置", "Cannot save the language setting"));
        return;
    }
    m_bRestart = true;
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
    about.OnInitDialog();
    uiServices().runDialog(about);
}

void CProgrammerDlg::OnSysCommand(int id) {
    if ((id & 0xFFF0) == kSysCommandAbout) {
        OnAbout();
    } else if ((id & 0xF) == kSysCommandToolDebugging) {
        if (SettingsDialogs* dialogs = settingsDialogs()) dialogs->RunToolDebugging();
    }
}

void CProgrammerDlg::closeEvent(QCloseEvent* event) {
    if (IsBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Every way of closing the window ends here.
void CProgrammerDlg::reject() {
    if (IsBusy()) return;
    if (m_bRestart) {
        m_bRestart = false;  // exactly one new instance
        if (m_relaunch) m_relaunch();
    }
    QDialog::reject();
}

}  // namespace quenlor
