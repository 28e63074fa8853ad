#include "programmer_app.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <stdexcept>

#include "platform/language.h"
#include "platform/message_box_styles.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/ui_services.h"
#include "programmer/ui/file_commands.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/service_access_code.h"
#include "programmer/settings/arm_set_burner.h"
#include "programmer/settings/flash_set_burner.h"
#include "programmer/settings/otp_set_burner.h"
#include "programmer/settings/rsicv_set_burner.h"
#include "programmer_dlg.h"
#include "qt_settings_dialogs.h"

namespace quenlor {

std::unique_ptr<QtSettingsDialogs> MakeQtSettingsDialogs(const SettingsContext& context) {
    return std::make_unique<QtSettingsDialogs>(context);
}

CProgrammerApp::CProgrammerApp(SettingsDialogsMaker makeSettingsDialogs)
    : makeSettingsDialogs_(std::move(makeSettingsDialogs)),
      profile_(std::make_unique<ProfileStore>(kCompanyKey, executableBaseName())) {}

CProgrammerApp::~CProgrammerApp() {
    closeMainWindow();
    if (qtTranslator_) QCoreApplication::removeTranslator(qtTranslator_.get());
}

int CProgrammerApp::ReadLangId(const ProfileStore& profile) {
    return profile.getInt("Settings", "LANGID", kLangChinese);
}

void CProgrammerApp::closeMainWindow() {
    // A burner or worker that looks for the dialogs from now on finds none,
    // never dialogs over a window that is gone. The object itself goes last:
    // the window's workers have ended by then.
    if (settingsDialogs_ && settingsDialogs() == settingsDialogs_.get()) setSettingsDialogs(nullptr);
    dialog_.reset();
    settingsDialogs_.reset();
}

CProgrammerDlg& CProgrammerApp::CreateMainWindow() {
    closeMainWindow();
    if (!makeSettingsDialogs_) throw std::logic_error("the program is composed without its settings dialogs");
    langId_ = ReadLangId(*profile_);
    // The thread's language picks which copy of every text the program shows;
    // workers copy it from the window.
    setProcessDefaultUiLanguage(langId_);
    setThreadUiLanguage(langId_);
    loadQtTranslation(langId_);
    dialog_ = std::make_unique<CProgrammerDlg>(*profile_, langId_);
    new FileCommands(*dialog_, *profile_);  // owned by the window
    settingsDialogs_ = makeSettingsDialogs_(SettingsContext{dialog_.get(), dialog_->DialogFont(), *profile_});
    if (!settingsDialogs_) {
        dialog_.reset();
        throw std::logic_error("the program's settings dialogs could not be made");
    }
    setSettingsDialogs(settingsDialogs_.get());
    dialog_->SetOptionViewFactory([dialogs = settingsDialogs_.get()](QWidget* parent, const OptionReadback& copy) {
        return dialogs->MakeOptionView(parent, copy);
    });
    return *dialog_;
}

void RegisterProgrammerBurners() {
    // Each chip family's burner registers its maker here (RegisterBurnerFamily);
    // a family without one makes the window say so and disable the operations.
    registerFlashBurner();
    registerArmBurner();
    registerRsicvBurner();
    registerOtpBurner();
    registerMtpBurner();
}

void RegisterProgrammerSheets() {
    // Each chip family's settings code registers its sheet here; a family
    // without one gets kDialogFailed from RunSheet and shows no sheet.
    registerFlashSheet();
    registerArmSheet();
    registerRsicvSheet();
    registerOtpSheet();
    registerMtpSheet();
}

void CProgrammerApp::loadQtTranslation(int langId) {
    const QLocale locale = isChinese(langId) ? QLocale(QLocale::Chinese, QLocale::China)
                                             : QLocale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    if (qtTranslator_) {
        QCoreApplication::removeTranslator(qtTranslator_.get());
        qtTranslator_.reset();
    }
    // Qt's texts are English already; a missing catalogue leaves them so.
    if (!isChinese(langId)) return;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get()))
        qtTranslator_ = std::move(translator);
}

CProgrammerDlg& CProgrammerApp::StartMainWindow() {
    // The service mode's key, made on the first start; a failure shows when
    // the service mode is asked for.
    if (std::optional<service_code::Key> key =
            service_code::LoadOrCreateKey(service_code::KeyFilePath(parentPath(profile_->filePath()))))
        service_code::Wipe(*key);
    RegisterProgrammerBurners();
    RegisterProgrammerSheets();
    CProgrammerDlg& dlg = CreateMainWindow();
    dlg.OnInitDialog();
    return dlg;
}

int CProgrammerApp::InitInstance() {
    if (!makeSettingsDialogs_) {
        const std::string why = programmerTexts().text(IDS_SETTINGS_DIALOGS_MISSING, ReadLangId(*profile_));
        uiServices().messageBox(nullptr, QString::fromStdString(why), "VX-Programmer", MB_OK | MB_ICONERROR);
        return 1;
    }
    StartMainWindow().exec();
    closeMainWindow();
    return 0;
}

}  // namespace quenlor
