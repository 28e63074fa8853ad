#pragma once
// The IDE's application object: profile, recent-project list, install folder,
// build tool names, device list, the main frame and the file named on the
// command line; also the commands that are not the frame's.
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "ide/toolchain/asm_build.h"
#include "ide/toolchain/c_build.h"
#include "ide/toolchain/build_tools.h"
#include "ide/model/project.h"
#include "ide/model/recent_file_list.h"
#include "platform/process_runner.h"

class QMdiSubWindow;

namespace quenlor {
class ProfileStore;
}

namespace quenlor::ide {

class CMainFrame;

inline constexpr const char* kIdeProfileName = "IDE";   // bar state
inline constexpr const char* kIdeCaption = "TZ-IDE";
// The emulator did not open (a session start, or a command that opens it again).
inline constexpr const char* kPortOpenFailed = "打开串口失败";
// The code generator's library, beside the IDE's own libraries.
inline constexpr const char* kCodeGeneratorLibrary = "libQuillet.so";
// The file dialogs' filter for source documents.
inline constexpr const char* kSourceFilter =
    "All Source Files (*.asm *.c *.h *.inc);;Assembly Source Files (*.asm);;C Source Files (*.c);;"
    "Header Files (*.h *.inc);;All Files (*)";
// The kinds of file whose dialogs each remember their own last folder.
inline constexpr const char* kSourceKind = "Source";
inline constexpr const char* kProjectKind = "Project";

class CIDEApp {
public:
    // `configRoot` empty: the user's configuration folder. The install folder
    // is the executable's folder (setExecutableDirForTesting in tests).
    explicit CIDEApp(std::string configRoot = {});
    ~CIDEApp();

    // Start-up; `arguments` without the program name. False ends the program.
    bool InitInstance(const QStringList& arguments);
    // Writes the recent-project list; returns the exit code.
    int ExitInstance();
    // Start-up, the event loop, exit.
    int Run(const QStringList& arguments);

    struct Opened {
        enum Kind { None, Project, Document } kind = None;
        QMdiSubWindow* window = nullptr;   // the document's window
        explicit operator bool() const { return kind != None; }
    };
    // A project when the file name ends in ".tzp" (any case), else a source
    // document. Nothing for a missing file.
    Opened OpenDocumentFile(const std::string& path);
    // Opens a source file (relative paths that do not exist are taken against
    // the project folder) and marks the 1-based line with `flag`. A project
    // file is refused.
    bool OpenFileAtLine(const std::string& path, int line, unsigned flag);

    void OnAppAbout();
    void OnHelpDocument(const std::string& relativePath);
    void OnProgramGenerator();
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnCloseAll();

    bool InitTools();

    // Opens a document or folder with the desktop's handler; tests replace it.
    std::function<bool(const std::string& path)> openExternal;
    // Starts an outside program without waiting for it; tests replace it.
    std::function<ProcessStart(const ProcessRequest& request)> startProgram;
    // Runs the code generator for (chip, database path); tests replace it.
    std::function<void(const std::string& chip, const std::string& database)> startCodeGenerator;

    ProfileStore& profile() { return *profile_; }
    CMainFrame* mainFrame() const { return frame_.get(); }
    RecentFileList& recentProjects() { return recentProjects_; }
    RecentFileList& recentFiles() { return recentFiles_; }
    const std::string& installDir() const { return m_installDir; }
    const std::vector<std::string>& deviceNames() const { return m_deviceNames; }
    int deviceCount() const { return static_cast<int>(m_deviceNames.size()); }
    const BuildToolSettings& buildTools() const { return buildTools_; }
    // The two build drivers and the frame as their window (null before the frame).
    CPiccProjectBuilder& piccBuilder() { return piccBuilder_; }
    CSdccProjectBuilder& sdccBuilder() { return sdccBuilder_; }
    BuildHost* buildHost() { return buildHost_.get(); }
    const ProjectSettings& projectSettings() const { return projectSettings_; }
    int fileWatchState = 0;

private:
    void focusDocument(QMdiSubWindow* child);

    std::unique_ptr<ProfileStore> profile_;
    RecentFileList recentProjects_{"Recent Project List", "Project", 4};
    RecentFileList recentFiles_{"Recent File List", "File", 4};
    std::string m_installDir;
    std::vector<std::string> m_deviceNames;
    BuildToolSettings buildTools_;
    ProjectSettings projectSettings_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<BuildHost> buildHost_;
    // Last, so a running build is waited for while its frame still exists.
    CSdccProjectBuilder sdccBuilder_;
    CPiccProjectBuilder piccBuilder_;
};

// True when the file name's extension is the project extension, any case.
bool IsProjectPath(const std::string& path);

}  // namespace quenlor::ide
