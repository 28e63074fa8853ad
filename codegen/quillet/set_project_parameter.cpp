/*
 * Runs the example-project build behind the parameter dialog. GenerateCode asks for an output
 * path, then snapshots the control values and module data into m_job on the UI thread. It starts a
 * pthread worker and runs the progress dialog modally. The worker's BuildProgramFile copies the
 * example folder, fills its files, compiles and writes the programming file, then stores the
 * outcome and posts the result to the progress dialog, whose done() ends the modal run. The UI
 * thread reads m_outcome only after joining the worker.
 */
#include "codegen/quillet/set_project_parameter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <system_error>

#include "codegen/morvane/morvane.h"
#include "codegen/quillet/quillet_app.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/qt/ui_services.h"
#include "platform/simulation.h"
#include "platform/string_util.h"
#include "platform/temp_files.h"
#include "platform/text_encoding.h"

namespace quenlor::quillet {

namespace {

namespace fs = std::filesystem;

QString qs(const std::string& text) { return QString::fromStdString(text); }

const QString kCaption = QStringLiteral("Quillet");
// Stack size given to the build worker thread, 2 MiB.
constexpr size_t kWorkerStack = 2 * 1024 * 1024;

ExampleBuildOutcome failed(const QString& message) {
    return {ExampleBuildOutcome::End::Failed, message};
}

// lstat does not follow links, so a symbolic link to a regular file counts as not regular and is
// refused.
bool isRegularFileNoLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// ---- the progress dialog

CBuildDlg::CBuildDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kBuildDialogId));
    setWindowTitle(QStringLiteral("Building"));
    setFont(QFont("MS Shell Dlg", 8));
    setFixedSize(dialogUnits(0, 0, 129, 46).size());
    m_status = new QLabel(QStringLiteral("生成文件中，请稍等..."), this);
    m_status->setObjectName(QStringLiteral("-1"));
    m_status->setGeometry(dialogUnits(22, 17, 86, 14));
    // Hidden until Prepare shows it for a simulated tool chain.
    m_simulated = new QLabel(this);
    m_simulated->setWordWrap(true);
    m_simulated->setGeometry(dialogUnits(4, 33, 121, 22));
    m_simulated->hide();
}

void CBuildDlg::Prepare(bool simulated, const std::string& toolRoot) {
    // Reset on each run, so a second build does not open with the previous result's text.
    m_status->setText(QStringLiteral("生成文件中，请稍等..."));
    // The example build has no Build page; the one line says it here.
    m_simulated->setVisible(simulated);
    m_simulated->setText(simulated ? QStringLiteral("Tool chain simulated (QUENLOR_SIMULATE=1): %1").arg(qs(toolRoot))
                                   : QString());
    m_simulated->setToolTip(m_simulated->text());
    // The dialog is 12 dialog units taller while the simulation line is shown.
    setFixedSize(dialogUnits(0, 0, 129, simulated ? 58 : 46).size());
}

void CBuildDlg::OnBuildDone(bool built) {
    m_status->setText(built ? QStringLiteral("生成完成") : QStringLiteral("生成失败"));
    // done ends the modal run that GenerateCode is blocked in.
    done(kIdOk);
}

void CBuildDlg::PostBuildDone(bool built) {
    // Queued with the dialog as context, the call runs once the dialog's event loop handles it, so
    // OnBuildDone changes the labels on the dialog's thread.
    QMetaObject::invokeMethod(this, [this, built] { OnBuildDone(built); }, Qt::QueuedConnection);
}

QString CBuildDlg::StatusText() const { return m_status->text(); }
// isVisibleTo judges the label against the dialog, so the text is reported even while the dialog
// itself is not shown.
QString CBuildDlg::SimulatedText() const { return m_simulated->isVisibleTo(this) ? m_simulated->text() : QString(); }

// ---- helpers

std::string ExampleBuildFolder() { return privateTempFolder(kBuildFolderPrefix).value_or(std::string()); }

// Every ".vxp" is removed before the last separator is sought; for example, "proj/demo.vxp"
// becomes "proj/demo" and then "demo".
std::string ExampleProjectName(const std::string& projectString) {
    std::string name = projectString;
    for (size_t at; (at = name.find(".vxp")) != std::string::npos;) name.erase(at, 4);
    const size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string FillExampleFile(std::string_view bytes, const SubstitutionList& list) {
    const DecodedText decoded = decodeText(bytes);
    std::string text;
    // Lines are rejoined with a newline after each, so a last line without one gains it, and
    // placeholders are filled on that text.
    for (const std::string& line : splitLines(decoded.utf8)) text += line + "\n";
    text = ApplySubstitutions(std::move(text), list);
    std::string crlf;
    // Each newline gets a carriage return before it, and the reserve allows for one per 16 bytes.
    // The result is encoded back in the encoding detected on reading.
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return encodeText(crlf, decoded.encoding);
}

// ---- the dialog

CSetProjectParameter::CSetProjectParameter(QuilletModule& entry, std::string chipName, QWidget* parent)
    : CSetParameter(entry, std::move(chipName), parent), m_buildDlg(this) {}

CSetProjectParameter::~CSetProjectParameter() = default;

void CSetProjectParameter::InitTable() {
    // Base layout first, then the OK button is relabelled and the flow-chart button that the base
    // hid is shown.
    CSetParameter::InitTable();
    m_ok->setText(QStringLiteral("生成烧录文件"));
    m_flowChart->show();
}

std::string CSetProjectParameter::AskSavePath() {
    // The home folder stands where the original started in "C:\".
    const QString suggested = QDir(QDir::homePath()).filePath(QStringLiteral("example.vx"));
    const std::optional<QString> chosen = uiServices().saveFileName(
        this, QStringLiteral("另存为"), suggested, QStringLiteral("Program File(*.%1)").arg(QStringLiteral("vx")));
    return chosen ? chosen->toStdString() : std::string();
}

int CSetProjectParameter::FindItem(int item, const std::string& text) const {
    // An item index outside the module's items gives 0, the same as no matching option.
    if (item < 0 || item >= static_cast<int>(m_entry.items.size())) return 0;
    return FindOption(m_entry.items[item], text);
}

bool CSetProjectParameter::CopyFolder(const std::string& source, const std::string& destination) {
    std::error_code ec;
    // symlink_status makes a link to a folder fail this check, so only a real folder is copied.
    if (!fs::is_directory(fs::symlink_status(source, ec))) return false;
    // Nothing of an earlier build survives into this one.
    fs::remove_all(destination, ec);
    if (ec || !fs::create_directories(destination, ec)) return false;
    fs::recursive_directory_iterator it(source, ec);
    // Each entry is judged by its own status, not its target's. Anything other than a folder or
    // regular file is skipped, and the first error stops the copy with false, leaving whatever was
    // already copied.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code step;
        const fs::file_status status = it->symlink_status(step);
        const fs::path target = fs::path(destination) / fs::relative(it->path(), source, step);
        if (step) return false;
        if (fs::is_directory(status)) {
            fs::create_directories(target, step);
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, step);
        }
        if (step) return false;
    }
    return !ec;
}

ExampleBuildOutcome CSetProjectParameter::BuildProgramFile(const ExampleBuildJob& job) {
    // A cancelled save dialog gives the default NotBuilt outcome, which shows no message.
    if (job.outputPath.empty()) return {};
    // Example string 0 names the example folder and string 1 the project file; any further strings
    // name files to fill.
    if (job.examples.size() < 2) return failed(QStringLiteral("例程缺少工程文件"));
    const std::string buildFolder = ExampleBuildFolder();
    if (buildFolder.empty()) return failed(QStringLiteral("临时文件夹不可用"));

    // Every path from the database stays inside the chip's data folder or the
    // build folder, and the example is a folder of its own in each.
    const std::string chipFolder = joinPath(job.hostDir + "data", job.chipName);
    const std::string& folderString = job.examples[0];
    const std::string source = isPlainFileName(job.chipName) ? ChipDataPath(chipFolder, folderString, "") : "";
    const std::string folder = ChipDataPath(buildFolder, folderString, "");
    // A path equal to the root itself is refused, so the example must be a subfolder and never the
    // whole data or build folder.
    if (source.empty() || folder.empty() || source == chipFolder || folder == buildFolder)
        return failed(QStringLiteral("例程路径无效：%1").arg(qs(folderString)));
    std::vector<std::string> paths;
    for (size_t k = 1; k < job.examples.size(); ++k) {
        const std::string path = ChipDataPath(buildFolder, job.examples[k], "");
        // Each file path must lie below the copied example folder. The separator in the prefix
        // rules out a sibling folder whose name merely begins the same way.
        if (path.empty() || !path.starts_with(folder + "/"))
            return failed(QStringLiteral("例程路径无效：%1").arg(qs(job.examples[k])));
        paths.push_back(path);
    }

    if (!CopyFolder(source, folder)) return failed(QStringLiteral("copy失败"));

    // Starting at 1 skips paths[0], the project file, which is not filled; only examples 2 onward
    // are.
    for (size_t k = 1; k < paths.size(); ++k) {
        const std::optional<std::string> bytes = isRegularFileNoLink(paths[k]) ? readFile(paths[k]) : std::nullopt;
        if (!bytes) return failed(QStringLiteral("Open File Fail"));
        std::string error;
        if (!writeFileAtomically(paths[k], FillExampleFile(*bytes, job.substitutions), &error))
            return failed(QStringLiteral("无法写入 %1：%2").arg(qs(paths[k]), qs(error)));
    }

    // Configuration, compile and file generation run in this order, each only after the previous
    // one succeeded.
    _SetConfig(utf8ToUtf16(job.hostDir), utf8ToUtf16(folder), utf8ToUtf16(paths[0]));
    if (!_Compile(utf8ToUtf16(ExampleProjectName(job.examples[1])), utf8ToUtf16(job.chipName)))
        return failed(QStringLiteral("编译失败，编译器的输出在 %1").arg(qs(folder)));
    if (!_GenerateVx(utf8ToUtf16(job.outputPath))) {
        // A failed write is told apart: a missing writer library gets its own message naming where
        // it was looked for.
        const std::string writer = morvane::WriterPath(job.hostDir, simulationRequested());
        if (!fileExists(writer)) return failed(QStringLiteral("未安装烧录文件生成库：%1").arg(qs(writer)));
        return failed(QStringLiteral("烧录文件写入失败：%1").arg(qs(job.outputPath)));
    }
    return {ExampleBuildOutcome::End::Built, {}};
}

void* CSetProjectParameter::BuildWorker(void* dialog) {
    auto* self = static_cast<CSetProjectParameter*>(dialog);
    ::usleep(100 * 1000);
    // The outcome is written here and read by the UI thread only after pthread_join, so no lock
    // guards it.
    self->m_outcome = self->BuildProgramFile(self->m_job);
    self->m_buildDlg.PostBuildDone(self->m_outcome.end == ExampleBuildOutcome::End::Built);
    return nullptr;
}

void CSetProjectParameter::GenerateCode() {
    m_outputPath = AskSavePath();
    // The worker touches no widget: the values are taken here first.
    m_job = {m_outputPath, CollectFromControls(), m_entry.examples, m_chipName, GetHostDir()};
    m_substitutions = m_job.substitutions;
    // Reset so that a failure from an earlier run is not shown again.
    m_outcome = {};
    const bool simulated = simulationRequested();
    m_buildDlg.Prepare(simulated, morvane::ToolRoot(m_job.hostDir, simulated));

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kWorkerStack);
    pthread_t worker;
    // The dialog itself is handed to the worker. The worker must end before this method returns,
    // since m_job and m_outcome live in the dialog.
    const int started = pthread_create(&worker, &attr, &CSetProjectParameter::BuildWorker, this);
    pthread_attr_destroy(&attr);
    // Without a worker the progress dialog is never run, since nothing would close it.
    if (started != 0) {
        uiServices().messageBox(this, QStringLiteral("无法启动生成线程"), kCaption, MB_OK | MB_ICONERROR);
        return;
    }
    uiServices().runDialog(m_buildDlg);
    // The worker never waits for this thread, so it ends on its own.
    pthread_join(worker, nullptr);
    // Only Failed shows a message; a cancelled save leaves NotBuilt and returns quietly.
    if (m_outcome.end == ExampleBuildOutcome::End::Failed)
        uiServices().messageBox(this, m_outcome.message, kCaption, MB_OK | MB_ICONERROR);
}

}  // namespace quenlor::quillet
