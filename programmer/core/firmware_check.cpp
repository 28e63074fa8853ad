/*
 * Runs the programmer check behind a wrapper that turns exceptions into a log line. The check
 * opens the burner and reads its firmware version. It refuses when the device sits in its boot
 * loader, the version is not accepted, or the version lacks the selected name. Each refusal logs
 * one line and reports the cause of the request it rests on; success ends by sending the chip
 * family choice.
 */
#include "programmer/core/firmware_check.h"

#include <algorithm>
#include <exception>

#include "platform/language.h"
#include "programmer/core/operation_runner.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool checkFirmware(CBurner& burner, const FirmwareRules& rules, OperationEvents& events, int langId) {
    events.Log(LogEntry::Cleared());
    // A failed open returns here without adding a line; the log was just cleared.
    if (!burner.Open()) return false;
    // A refusal after the programmer was asked: the link's part in the
    // request it rests on follows it.
    const auto refuse = [&](const std::string& line, StepCause cause) {
        events.LogLine(line);
        events.TellCause(cause, langId);
        return false;
    };

    const std::string version = burner.GetVersion();
    // The refusals over the version text rest on its request, whatever was asked after it.
    const StepCause versionCause = burner.LinkCause();
    if (!contains(version, "TQ") && !contains(version, "LINK")) {
        // Only a version naming neither kind asks the boot loader; with no link object the loader
        // text is empty and the check goes on.
        const std::string loader = burner.m_pLink ? burner.m_pLink->IapGetVersion() : std::string();
        if (contains(loader, "LINK_IAP") || contains(loader, "TQ_IAP")) {
            return refuse(std::string(pickText(langId, "请将下位机退出固件更新状态",
                                               "Please exit the lower computer from the firmware update state")),
                          burner.LinkCause());
        }
    }
    if (rules.checkVersion) {
        // The accepted list follows the selection's LINK flag, so a "LINK" choice is checked
        // against linkVersions.
        const auto& accepted = burner.m_device.IsLink() ? rules.linkVersions : rules.tqVersions;
        if (std::find(accepted.begin(), accepted.end(), version) == accepted.end()) {
            return refuse(std::string(pickText(langId, "固件版本不匹配，请更新固件。当前固件：",
                                               "The firmware version does not match, please update the "
                                               "firmware\xE3\x80\x82" "current firmware version\xEF\xBC\x9A")) +
                              version,
                          versionCause);
        }
    }
    if (!burner.m_device.name.empty() && contains(version, burner.m_device.name)) {
        // The chip family choice is a new request, so its failure reports the link's latest cause,
        // not versionCause.
        if (burner.Choice(burner.ChoiceFamily())) return true;
        return refuse(std::string(ResultText(1)), burner.LinkCause());
    }
    return refuse(std::string(ResultText(9)) + version, versionCause);
}

}  // namespace

bool CheckFirmware(CBurner& burner, const FirmwareRules& rules, OperationEvents& events, int langId) {
    try {
        return checkFirmware(burner, rules, events, langId);
    } catch (const std::exception& e) {
        events.LogLine(e.what());
        return false;
    }
}

}  // namespace quenlor
