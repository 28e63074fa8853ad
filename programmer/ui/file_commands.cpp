/*
 * Wires the main window's Open and Save buttons and menu commands to handlers that pick a file
 * through the shared file dialog and pass it to the current burner. The constructor installs this
 * object's Qt dialog runner into the CFileDialogHelper singleton, and the destructor removes it
 * only if it is still the installed one. Opening follows the route ChooseOpenRoute picks from the
 * suffix: images go to LoadCode, burn files first have their chip detected and the burner
 * switched, and project files may switch family. Every route except images ends in OpenProject.
 * Saving follows ChooseSaveRoute and always reports its outcome in a cleared log.
 */
#include "programmer/ui/file_commands.h"

#include <algorithm>
#include <span>

#include "platform/profile_store.h"
#include "programmer/core/burn_file_access.h"
#include "programmer/core/burner.h"
#include "programmer/core/burner_family_files.h"
#include "programmer/core/file_dialog_helper.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/shared_texts.h"
#include "programmer/ui/file_choice.h"
#include "programmer/ui/programmer_dlg.h"
#include "standins/corvix/corvix.h"

namespace quenlor {

FileCommands::FileCommands(CProgrammerDlg& dlg, ProfileStore& profile)
    : QObject(&dlg), dlg_(dlg), profile_(profile), runner_(&dlg, &profile) {
    // The helper is one shared instance; from here on each file dialog it shows runs through
    // runner_.
    CFileDialogHelper::GetInstance().SetRunner(&runner_);
    // The button id and the menu id of each command map to the same handler.
    for (int id : {static_cast<int>(IDC_OPEN), static_cast<int>(ID_OPEN_FILE)}) dlg_.SetCommandHandler(id, [this] { OnOpen(); });
    for (int id : {static_cast<int>(IDC_SAVE), static_cast<int>(ID_SAVE_FILE)}) dlg_.SetCommandHandler(id, [this] { OnSave(); });
}

FileCommands::~FileCommands() {
    CFileDialogHelper& files = CFileDialogHelper::GetInstance();
    // Clears the helper's runner only while it is still this object's, so a runner installed later
    // is left alone.
    if (files.Runner() == &runner_) files.SetRunner(nullptr);
}

void FileCommands::log(const std::string& text) { dlg_.m_pLog->PrintText(1, text); }

void FileCommands::OnOpen() {
    const CBurner* burner = dlg_.Burner();
    // Without a burner there is no suffix list to offer, so Open does nothing.
    if (!burner) return;
    const std::string path =
        CFileDialogHelper::GetInstance().ShowFileDialog(true, OpenSuffixes(burner->Capabilities(), dlg_.Settings()));
    if (path.empty()) return;

    Outcome outcome = Outcome::kFailed;
    // Any exception from opening counts as kFailed and ends in the same log line and FAIL state.
    try {
        outcome = open(path);
    } catch (...) {
        outcome = Outcome::kFailed;
    }
    // kEnded (a cancelled load or an unsupported chip, already reported) and kOpened return
    // quietly; only kFailed logs and lights FAIL.
    if (outcome != Outcome::kFailed) return;
    // The English sentence ends in "!": the path is a word of its own.
    const char* gap = isChinese(dlg_.LangId()) ? "" : " ";
    log(programmerTexts().text(IDS_OPEN_FILE_FAILED, dlg_.LangId()) + gap + path);
    dlg_.SetResultState(CProgrammerDlg::kFail);
}

// Image routes return directly; the burn-file and project routes fall through to one OpenProject
// on whichever burner is current after any switch.
FileCommands::Outcome FileCommands::open(const std::string& path) {
    const OpenRoute route = ChooseOpenRoute(path, dlg_.Settings());
    switch (route.kind) {
    case OpenRoute::kImage:
        switch (dlg_.Burner()->LoadCode(path)) {
        case LoadResult::Failed: return Outcome::kFailed;
        case LoadResult::Cancelled: return Outcome::kEnded;
        case LoadResult::Loaded: showOpened(path); return Outcome::kOpened;
        }
        // Reached only when LoadCode returns a value outside the three handled cases.
        return Outcome::kFailed;
    case OpenRoute::kBurnFile:
        // 1 means chip and burner are now switched; -1 means the user was already told no chip
        // fits, so the open ends quietly; 0 or any other value fails.
        switch (DetectChipFromFile(path, route.family)) {
        case 1: break;
        case -1: return Outcome::kEnded;
        default: return Outcome::kFailed;
        }
        break;
    case OpenRoute::kProject:
        // Family -1 keeps the current burner; a failed switch fails the open.
        if (route.family >= 0 && !dlg_.SwitchBurner(route.family)) return Outcome::kFailed;
        break;
    }
    CBurner* burner = dlg_.Burner();
    // The burner is fetched again because the routes above may have replaced it.
    if (!burner || !burner->OpenProject(path)) return Outcome::kFailed;
    showOpened(path);
    return Outcome::kOpened;
}

void FileCommands::showOpened(const std::string& path) {
    CBurner* burner = dlg_.Burner();
    burner->InitMainView();
    burner->RefreshView();
    QString title = dlg_.m_strProgramName + " V" + dlg_.m_strProgramVersion;
    // As at start-up: a simulated run must never pass for real hardware.
    if (corvix::isSimulated())
        title += " [" + QString::fromStdString(programmerTexts().text(IDS_SIMULATED_TITLE, dlg_.LangId())) + "]";
    // With program name Prog, version 2.1 and path a.prj (no simulation) the title is "Prog V2.1
    // a.prj": two spaces before the path.
    dlg_.setWindowTitle(title + "  " + QString::fromStdString(path));
}

int FileCommands::DetectChipFromFile(const std::string& path, int family) {
    // Works in three steps: a temporary burner of the file's family descrambles it and the chip
    // code is read; the code is matched against the chips of the family's chip families; the match
    // becomes the current chip, then the burner is switched and configured.
    const std::optional<BurnerFamilyFiles> files = FamilyFiles(family);
    // A family whose files do not name their chip cannot be detected; 0 is returned without any
    // log line.
    if (!files || !files->filesNameTheirChip) return 0;
    std::optional<std::string> code;
    {
        // A burner of the file's family undoes the scrambling; the plain
        // copy it may write goes with `plain`, whatever happens next.
        std::string failure;
        // The probe lives only in this block, so it and the plain copy are gone before the
        // catalogue search.
        std::unique_ptr<CBurner> probe = CreateBurner(family, profile_, &failure, dlg_.LangId());
        auto* access = dynamic_cast<BurnFileAccess*>(probe.get());
        if (!access) {
            // Only a creation failure with a message is logged; a burner without BurnFileAccess
            // fails silently.
            if (!failure.empty()) log(failure);
            return 0;
        }
        // The probe gets the window's current chip so it can descramble; it is never shown.
        probe->Attach(&dlg_, dlg_.CurrentChip(), probe->m_device);
        const std::optional<PlainBurnFile> plain = access->DescrambleBurnFile(path);
        if (!plain) return 0;
        code = ReadBurnFileChipCode(plain->path());
    }
    if (!code) return 0;

    const CChipCatalog& catalog = dlg_.Catalog();
    std::vector<std::string> candidates;
    // When the family lists no chip families, only its own code is searched.
    const std::span<const int> own(&family, 1);
    for (const int chipFamily : files->chipFamilies.empty() ? own : files->chipFamilies) {
        const std::vector<std::string> chips = catalog.ListChips(static_cast<uint8_t>(chipFamily));
        candidates.insert(candidates.end(), chips.begin(), chips.end());
    }
    // The catalogue's own name, so that the chip has a family and a device
    // file; an empty code fits no chip.
    const std::string chip = code->empty() ? std::string() : FindChipByCode(*code, candidates);
    // The result is also checked against the candidates, so a name outside this family's chips is
    // refused too.
    if (chip.empty() || std::find(candidates.begin(), candidates.end(), chip) == candidates.end()) {
        std::string line = programmerTexts().text(IDS_BURN_FILE_CHIP_UNSUPPORTED, dlg_.LangId());
        // Only the first %s takes the code; a text without one is logged as it stands.
        if (const auto at = line.find("%s"); at != std::string::npos) line.replace(at, 2, *code);
        log(line);
        return -1;
    }

    // The chip is written to the profile (section SET, key Mcu) before any switch.
    profile_.writeString("SET", "Mcu", chip);
    dlg_.SetCurrentChip(chip);
    // A burner of the same family stays; it takes the chip here.
    if (CBurner* current = dlg_.Burner()) current->Attach(&dlg_, chip, current->m_device);
    // FindType gives the chip's burner family; a failed switch returns 0.
    if (!dlg_.SwitchBurner(catalog.FindType(chip))) return 0;
    // A chip without its device file ends the open; the burner said why.
    if (!dlg_.Burner()->LoadConfig(dlg_.DevDir(), true)) return 0;
    return 1;
}

void FileCommands::OnSave() {
    CBurner* burner = dlg_.Burner();
    if (!burner) return;
    // A set guard can refuse before the dialog opens; the chip name then becomes the suggested
    // file name.
    if (saveGuard_ && !saveGuard_()) return;
    CFileDialogHelper& files = CFileDialogHelper::GetInstance();
    files.SetDefaultFileName(burner->m_strChipName);
    const std::string path =
        files.ShowFileDialog(false, SaveSuffixes(burner->m_family, burner->Capabilities(), dlg_.Settings()));
    if (path.empty()) return;

    bool ok = false;
    try {
        switch (ChooseSaveRoute(path, burner->Capabilities())) {
        case SaveRoute::kCode: ok = burner->SaveCode(path, 0); break;
        case SaveRoute::kRawWords: {
            auto* access = dynamic_cast<BurnFileAccess*>(burner);
            // Raw words need BurnFileAccess; a burner without it counts as a failed save.
            ok = access && access->SaveRawWords(path);
            break;
        }
        case SaveRoute::kProject: ok = burner->SaveProject(path); break;
        }
    } catch (...) {
        ok = false;
    }
    dlg_.m_pLog->Clear();
    // The outcome text is followed directly by the path, with no space inserted as Open's failure
    // line does.
    log(programmerTexts().text(ok ? IDS_SAVE_OK : IDS_SAVE_FAILED, dlg_.LangId()) + path);
}

}  // namespace quenlor
