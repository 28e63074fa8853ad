/*
 * Runs the pre-operation checks on a programmer in order: open the link, refuse one left in its
 * boot loader, match the firmware version against the accepted list, confirm the version names the
 * chosen device, then let the burner choose its chip family. checkFirmware stops at the first
 * refusal and logs why; CheckFirmware wraps it so an exception is logged as a refusal instead of
 * escaping.
 */
#include "programmer/ui/firmware_check.h"

#include <algorithm>
#include <exception>

#include "platform/language.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool checkFirmware(CBurner& burner, const SettingsRecord& settings, int langId) {
    CLogOutput& log = CLogOutput::Instance();
    log.PrintText(0, "CLEAR");
    if (!burner.Open()) return false;

    const std::string version = burner.GetVersion();
    // Only a reply naming neither TQ nor LINK leads to asking the boot loader; a loader answering
    // LINK_IAP or TQ_IAP is refused, any other answer falls through to the later checks.
    if (!contains(version, "TQ") && !contains(version, "LINK")) {
        const std::string loader = burner.m_pLink ? burner.m_pLink->IapGetVersion() : std::string();
        if (contains(loader, "LINK_IAP") || contains(loader, "TQ_IAP")) {
            log.PrintText(1, pickText(langId, "请将下位机退出固件更新状态",
                                      "Please exit the lower computer from the firmware update state"));
            return false;
        }
    }
    if (settings.checkFmVer) {
        // LINK devices are checked against linkVer, all others against fmVer; the match is exact,
        // so a version with extra text fails.
        const auto& accepted = burner.m_device.IsLink() ? settings.linkVer : settings.fmVer;
        if (std::find(accepted.begin(), accepted.end(), version) == accepted.end()) {
            log.PrintText(1, std::string(pickText(langId, "固件版本不匹配，请更新固件。当前固件：",
                                                  "The firmware version does not match, please update the "
                                                  "firmware\xE3\x80\x82" "current firmware version\xEF\xBC\x9A")) +
                                 version);
            return false;
        }
    }
    // A LINK device passes only when its version contains LINK; an empty device name always
    // reaches the failure below.
    if (!burner.m_device.name.empty() && contains(version, burner.m_device.name)) {
        if (burner.Choice(burner.ChoiceFamily())) return true;
        log.PrintText(1, ResultText(1));
        return false;
    }
    log.PrintText(1, std::string(ResultText(9)) + version);
    // Only this wrong-device refusal lights FAIL.
    if (burner.m_pMainWnd) burner.m_pMainWnd->SetResultState(kResultFail);
    return false;
}

}  // namespace

bool CheckFirmware(CBurner& burner, const SettingsRecord& settings, int langId) {
    try {
        return checkFirmware(burner, settings, langId);
    } catch (const std::exception& e) {
        CLogOutput::Instance().PrintText(1, e.what());
        return false;
    }
}

}  // namespace quenlor
