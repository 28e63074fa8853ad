#pragma once
// The example-project dialog: the parameter dialog of an example project,
// whose OK button builds a programming file. A worker copies the example
// from the chip's data folder into the build folder, fills its files with
// the chosen values and has the configuration compiler compile it and write
// the file, while the modal "Building" dialog waits for it.
#include <pthread.h>

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "codegen/quillet/set_parameter.h"

class QLabel;

namespace quenlor::quillet {

inline constexpr int kBuildDialogId = 4002;
inline constexpr const char* kBuildFolderPrefix = "QuenlorCompile";

// The progress dialog: one line while the worker runs; the worker's
// completion sets its text and closes it.
class CBuildDlg : public QDialog {
public:
    explicit CBuildDlg(QWidget* parent = nullptr);

    // Before it runs: whether the tool chain is the simulated one.
    void Prepare(bool simulated, const std::string& toolRoot);
    // WM_BUILD_DONE: "生成完成" or "生成失败", then closed with IDOK.
    void OnBuildDone(bool built);
    // Queues OnBuildDone onto the dialog's thread; callable from any thread.
    void PostBuildDone(bool built);

    QString StatusText() const;
    QString SimulatedText() const;

private:
    QLabel* m_status;
    QLabel* m_simulated;
};

// What one build works from, taken on the UI thread before the worker starts.
struct ExampleBuildJob {
    std::string outputPath;  // empty: the save dialog was cancelled
    SubstitutionList substitutions;
    std::vector<std::string> examples;
    std::string chipName;
    std::string hostDir;  // with a trailing '/'
};

// How a build ended. A failure carries the one message the user sees.
struct ExampleBuildOutcome {
    enum class End { NotBuilt, Built, Failed };
    End end = End::NotBuilt;
    QString message;
};

class CSetProjectParameter : public CSetParameter {
public:
    CSetProjectParameter(QuilletModule& entry, std::string chipName, QWidget* parent = nullptr);
    ~CSetProjectParameter() override;

    void InitTable() override;
    // IDOK: the save dialog, the worker and the "Building" dialog.
    void GenerateCode() override;

    // Copies the folder `source` to `destination` after emptying it; regular
    // files and folders only, links are neither followed nor copied.
    virtual bool CopyFolder(const std::string& source, const std::string& destination);
    // The chosen path, empty when cancelled.
    virtual std::string AskSavePath();
    // Index of the item's first option with exactly that text; 0 when none.
    virtual int FindItem(int item, const std::string& text) const;

    // The worker's body: the copy, the fills and the three compiler calls.
    ExampleBuildOutcome BuildProgramFile(const ExampleBuildJob& job);

    CBuildDlg& BuildDialog() { return m_buildDlg; }
    const std::string& OutputPath() const { return m_outputPath; }
    const ExampleBuildOutcome& LastOutcome() const { return m_outcome; }

private:
    static void* BuildWorker(void* dialog);

    CBuildDlg m_buildDlg;
    std::string m_outputPath;
    ExampleBuildJob m_job;
    ExampleBuildOutcome m_outcome;
};

// The build folder under the user's temporary folder; empty when it is not
// available.
std::string ExampleBuildFolder();
// The project name: example string 1 without any ".vxp", after its last
// backslash or slash.
std::string ExampleProjectName(const std::string& projectString);
// The file's text with every placeholder filled (two passes), its lines
// ended with CR LF, in the encoding it was read in.
std::string FillExampleFile(std::string_view bytes, const SubstitutionList& list);

}  // namespace quenlor::quillet
