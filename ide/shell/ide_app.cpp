/*
 * The application object: it owns the profile store, the recent-file and recent-project lists, the
 * tool and device settings, the main frame and the build link, and it drives start-up and
 * shutdown. Run calls InitInstance, which reads both recent lists, fills the tool settings, routes
 * emulator message boxes to the UI thread, creates and shows the frame and opens the first
 * argument. Run then enters the Qt event loop, and ExitInstance writes both lists back.
 * OpenDocumentFile is the common way in for files: a project path goes to the frame, and any other
 * file reuses or creates an MDI window. The three std::function members are set in the constructor
 * and can be replaced afterwards.
 */
#include "ide/shell/ide_app.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>
#include <filesystem>

#include "codegen/quillet/quillet_exports.h"
#include "emulink/tamsel.h"
#include "ide/shell/build_link.h"
#include "ide/shell/main_frame.h"
#include "platform/file_io.h"
#include "platform/library_loader.h"
#include "platform/private_profile.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/dialog_folders.h"
#include "platform/qt/ui_services.h"
#include "platform/qt/ui_thread.h"
#include "platform/text_encoding.h"

namespace quenlor::ide {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Turns a path into an absolute, lexically normal one, for example "a/../b.c" under /home/u
// becomes "/home/u/b.c". FindDocumentWindow compares paths as exact strings, so two spellings of
// one file must map to one form. If std::filesystem reports an error, the path is returned
// unchanged.
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

}  // namespace

bool IsProjectPath(const std::string& path) { return hasExtension(path, kProjectExtension); }

// The profile is keyed by the company key and the executable's base name. An empty configRoot is
// passed on as it is.
CIDEApp::CIDEApp(std::string configRoot)
    : profile_(std::make_unique<ProfileStore>(kCompanyKey, executableBaseName(), std::move(configRoot))) {
    // A save past the file-size limit fails with its reason instead of
    // killing the IDE.
    ignoreFileSizeLimitSignal();
    openExternal = [](const std::string& path) { return uiServices().openExternally(qs(path)); };
    startProgram = startProcess;
    // Captures this and reports failures over frame_. Before InitInstance has created the frame,
    // that parent is null.
    startCodeGenerator = [this](const std::string& chip, const std::string& database) {
        // Loaded at its first use, not with the IDE.
        std::string reason;
        // productEntryPoint looks up the named symbol in the library and fills reason when it
        // can't. The pointer is cast to the declared type of StartQuilletAs.
        if (void* entry = productEntryPoint(kCodeGeneratorLibrary, "StartQuilletAs", reason)) {
            // The UTF-16 temporaries live until the end of the full expression, so their c_str()
            // pointers stay valid for the whole call.
            reinterpret_cast<decltype(&StartQuilletAs)>(entry)(utf8ToUtf16(chip).c_str(),
                                                               utf8ToUtf16(database).c_str());
            return;
        }
        uiServices().messageBox(frame_.get(), qs("The code generator could not be loaded: " + reason), kIdeCaption,
                                MB_OK | MB_ICONWARNING);
    };
}

CIDEApp::~CIDEApp() {
    // The hook shows its boxes over this application's windows.
    _SetIceMessageBoxHook(nullptr, nullptr);
}

// The build tool names are derived from the install folder and handed to the SDCC builder. The
// device list is copied out of the default project settings. It always returns true.
bool CIDEApp::InitTools() {
    m_installDir = executableDir();
    buildTools_ = MakeBuildToolSettings(m_installDir);
    sdccBuilder_.SetToolNames(buildTools_);
    // The device list comes from the scan of <install>/Device.
    projectSettings_ = defaultProjectSettings();
    m_deviceNames = projectSettings_.deviceNames;
    return true;
}

// The order matters here. The tool and project settings must exist before CMainFrame is built,
// because the frame's constructor creates its CProject from app.projectSettings() and reads the
// profile.
bool CIDEApp::InitInstance(const QStringList& arguments) {
    recentFiles_.ReadList(*profile_);
    recentProjects_.ReadList(*profile_);
    if (!InitTools()) return false;

    // The emulator link's messages are the IDE's message boxes, shown on the
    // UI thread whichever thread talks to the emulator.
    _SetIceMessageBoxHook(
        [](const char* text, unsigned type, void*) {
            // The lambda returns the box's answer, so callOnUiThread has to wait for the UI
            // thread. The by-reference capture of text and type depends on that wait.
            return callOnUiThread([&] {
                return uiServices().messageBox(QApplication::activeWindow(), QString::fromUtf8(text), kIdeCaption,
                                               type);
            });
        },
        nullptr);

    // If LoadFrame fails, the half-built frame is dropped and start-up ends with false, which
    // makes Run return 1.
    frame_ = std::make_unique<CMainFrame>(*this);
    if (!frame_->LoadFrame()) {
        frame_.reset();
        return false;
    }
    // The build link takes the frame by reference, so it can only be made once the frame exists.
    buildHost_ = std::make_unique<FrameBuildLink>(*frame_);
    // Shown first, so that a document named on the command line opens at the
    // size of the frame it lands in. No empty document at start; a missing
    // file is ignored.
    frame_->showMaximized();
    // Only the first argument is opened; any later arguments are ignored.
    if (!arguments.isEmpty() && !arguments.front().isEmpty()) OpenDocumentFile(arguments.front().toStdString());
    frame_->UpdateCommandUI();
    return true;
}

// Both lists are written, projects first. The result is always 0, and Run returns the event loop's
// code instead.
int CIDEApp::ExitInstance() {
    recentProjects_.WriteList(*profile_);
    recentFiles_.WriteList(*profile_);
    m_deviceNames.clear();
    return 0;
}

int CIDEApp::Run(const QStringList& arguments) {
    if (!InitInstance(arguments)) return 1;
    const int code = QApplication::exec();
    ExitInstance();
    return code;
}

// Returns an empty Opened (kind None) for an empty path, a missing file or a missing frame. A
// project path gives kind Project with no window. A document reuses an open window for the same
// normalized path, or creates one. Only documents are added to the recent-file list.
CIDEApp::Opened CIDEApp::OpenDocumentFile(const std::string& path) {
    if (path.empty() || !fileExists(path) || !frame_) return {};
    const std::string full = absolutePath(path);
    if (IsProjectPath(full)) {
        frame_->OpenProject(full);
        return {Opened::Project, nullptr};
    }
    QMdiSubWindow* child = frame_->FindDocumentWindow(full);
    if (!child) child = frame_->CreateDocumentWindow(full);
    if (!child) return {};
    focusDocument(child);
    recentFiles_.Add(full);
    return {Opened::Document, child};
}

bool CIDEApp::OpenFileAtLine(const std::string& path, int line, unsigned flag) {
    if (!frame_) return false;
    std::string target = path;
    if (!fileExists(target) && frame_->project().isOpen) target = joinPath(frame_->project().projectFolder, path);
    // A line jump names a source; a project file is never opened from one.
    if (IsProjectPath(target)) return false;
    target = absolutePath(target);
    QMdiSubWindow* child = frame_->FindDocumentWindow(target);
    if (!child) {
        const Opened opened = OpenDocumentFile(target);
        if (opened.kind != Opened::Document) return false;
        child = opened.window;
    }
    // The child came from FindDocumentWindow or from OpenDocumentFile's Document result, and both
    // yield only windows that have a document view.
    documentViewOf(child->widget())->GoToLineAndMark(line - 1, flag);
    frame_->mdiArea()->setActiveSubWindow(child);
    return true;
}

void CIDEApp::OnAppAbout() {
    QDialog dialog(frame_.get());
    dialog.setObjectName("100");
    dialog.setWindowTitle(kIdeCaption);
    auto* layout = new QVBoxLayout(&dialog);
    // The installed .dat file names the version; without one, the version built.
    std::string version = profile::readString(projectSettings_.datFile, "SET", "Version", "");
    if (version.empty()) version = GetIdeVersion();
    // The label reads as the caption, then " V", then the version.
    auto* text = new QLabel(QString("%1 V%2").arg(kIdeCaption, qs(version)), &dialog);
    text->setObjectName("1044");
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    uiServices().runDialog(dialog);
}

// Either a file or a folder counts as installed, because the header-files entry names a folder. A
// missing or failing openExternal gives a warning box.
void CIDEApp::OnHelpDocument(const std::string& relativePath) {
    const std::string path = joinPath(m_installDir, relativePath);
    if (!fileExists(path) && !isDirectory(path)) {
        uiServices().messageBox(frame_.get(), qs(path + " not found.\nThis document is not installed."), kIdeCaption,
                                MB_OK | MB_ICONWARNING);
        return;
    }
    if (!openExternal || !openExternal(path))
        uiServices().messageBox(frame_.get(), qs("No program could open " + path + "."), kIdeCaption,
                                MB_OK | MB_ICONWARNING);
}

void CIDEApp::OnProgramGenerator() {
    const CProject& project = frame_->project();
    const std::string chip = project.device.deviceName;
    // The chip name becomes a path component, so anything isPlainChipName rejects is dropped
    // silently. A chip "X1" gives <install>/data/X1/X1.db.
    if (!isPlainChipName(chip)) return;
    const std::string database = joinPath(joinPath(joinPath(m_installDir, "data"), chip), chip + ".db");
    if (startCodeGenerator) startCodeGenerator(chip, database);
}

void CIDEApp::OnFileNew() {
    if (!frame_) return;
    // An empty path asks the factory for an untitled document.
    if (QMdiSubWindow* child = frame_->CreateDocumentWindow({})) focusDocument(child);
}

void CIDEApp::focusDocument(QMdiSubWindow* child) {
    frame_->mdiArea()->setActiveSubWindow(child);
    // The user types next: keys must not go to the window behind or to the toolbar.
    child->widget()->setFocus(Qt::OtherFocusReason);
}

// The dialog starts in the folder last remembered for sources, falling back to the project folder.
// A cancelled dialog yields no list, and the first file chosen sets the remembered folder.
void CIDEApp::OnFileOpen() {
    DialogFolders folders(profile_.get());
    const auto files = uiServices().openFileNames(
        frame_.get(), "Open Files", folders.start(kSourceKind, QString::fromStdString(frame_->projectFolder())),
        kSourceFilter);
    if (!files) return;
    if (!files->isEmpty()) folders.remember(kSourceKind, files->front());
    for (const QString& file : *files) OpenDocumentFile(file.toStdString());
}

void CIDEApp::OnFileSave() {
    QMdiSubWindow* child = frame_ ? frame_->mdiArea()->activeSubWindow() : nullptr;
    // Only a window whose content has a document view is saved; a disassembly window is skipped.
    if (child && documentViewOf(child->widget())) frame_->SaveDocument(child);
}

void CIDEApp::OnCloseAll() {
    if (frame_) frame_->CloseAllDocumentsAsking();
}

}  // namespace quenlor::ide
