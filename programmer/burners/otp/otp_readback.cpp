// The OTP chip read back through the programmer (service mode only), and the
// service mode's access code.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/burners/otp/otp_views.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/service_access_code.h"
#include "programmer/core/settings_dialogs.h"

namespace quenlor {

namespace {

using std::chrono::milliseconds;

// Each ReadCode request moves up to 16 words, 32 bytes, through one piece buffer.
constexpr uint32_t kWordsPerRequest = 16;
constexpr uint32_t kReadTimeoutMs = 1000;
// WaitChipReady queries the status up to 50 times, 10 ms apart, so it sleeps at most 490 ms
// besides the query times.
constexpr int kStatusQueries = 50;
constexpr uint8_t kStatusReady = 1;
// Settle times before the first status wait after power-on and before the one ahead of power-off.
constexpr milliseconds kPowerOnSettle{200};
constexpr milliseconds kStatusInterval{10};
constexpr milliseconds kPowerOffSettle{100};
constexpr int kAccessCodeLength = 8;

}  // namespace

// Ignores its arguments and reads the whole chip through ReadChip, which keeps the code in
// m_readBack.
bool COtpBurner::Read(uint32_t, uint8_t*, size_t, int) {
    return ReadChip();
}

// A textId of 0 skips the failure line, for callers whose failure is already reported.
bool COtpBurner::FailRead(int textId) {
    if (textId) FailStep("read", otpViewTexts().text(textId, m_language));
    ShowResult(kResultFail);
    return false;
}

// The first query is made without waiting, and a status other than ready on an acknowledged query
// is asked again.
bool COtpBurner::WaitChipReady() {
    for (int query = 0; query < kStatusQueries; ++query) {
        if (query) processClock().sleepFor(kStatusInterval);
        if (Link().GetStatus() == kStatusReady) return true;
        // A programmer that stopped answering will not start again here.
        if (Link().Session().LastOutcome() != LinkOutcome::Acknowledged) return false;
    }
    return false;
}

// Word i is built from byte 2i (low) and 2i + 1 (high) of the piece; e.g. 40 words take requests
// of 16, 16 and 8, and with progress on the bar gets 1, 2 and 3.
bool COtpBurner::ReadChipWords(uint32_t wordAddress, uint16_t* words, uint32_t count, bool progress) {
    std::array<uint8_t, 2 * kWordsPerRequest> piece{};
    for (uint32_t done = 0, request = 1; done < count; done += kWordsPerRequest, ++request) {
        const uint32_t n = std::min(kWordsPerRequest, count - done);
        // No line of the read's own: the runner tells how the programmer failed.
        if (!Link().ReadCode(wordAddress + done, 0, piece.data(), 2 * n, kReadTimeoutMs))
            return StepFailed("read", programmerText(IDS_STEP_FAILED, m_language, {"ReadCode"}), wordAddress + done);
        for (uint32_t i = 0; i < n; ++i) words[done + i] = static_cast<uint16_t>(piece[2 * i] | piece[2 * i + 1] << 8);
        if (progress) ProgressPos(static_cast<int>(request));
    }
    return true;
}

// The CIF goes to the programmer before power-on, the chip must report ready before reading and
// again before power-off, and the log and views are filled only after power-off succeeded.
// m_readBack keeps the code even when a later step fails.
bool COtpBurner::ReadChip() {
    SetUiLanguage();
    ShowResult(kResultWait);
    std::vector<uint16_t> code(kOtpCodeWords, 0);
    if (!LoadCif()) return FailRead(IDS_OTP_CIF_MISSING);
    LogLine(formatOtpText(IDS_OTP_FIRMWARE_VERSION, m_language, GetVersion().c_str()));

    if (!Link().WriteBlock32(m_cif.data())) return FailRead(IDS_OTP_SEND_FEATURE_FAILED);
    // The chip's power-on: a programmer that refuses it found no chip to power.
    if (!Link().PowerOn(m_passWord.data())) {
        FailStep("read", otpViewTexts().text(IDS_OTP_POWER_ON_FAILED, m_language), std::nullopt, ChipCause());
        return FailRead(0);
    }
    processClock().sleepFor(kPowerOnSettle);
    if (!WaitChipReady()) return FailRead(IDS_OTP_STATUS_FAILED);

    // A size that is no multiple of 16 words has its tail read too.
    const auto words = static_cast<uint32_t>(CodeWords());
    // One step per request: 40 words give 3 steps.
    ProgressRange(static_cast<int>((words + kWordsPerRequest - 1) / kWordsPerRequest));
    if (!ReadChipWords(0, code.data(), words, true)) return FailRead(0);
    m_readBack = code;
    std::array<uint16_t, kOtpOptionWordCount> options{};
    if (!ReadChipWords(kOtpOptionBase, options.data(), kOtpOptionWordCount, false)) return FailRead(0);

    processClock().sleepFor(kPowerOffSettle);
    if (!WaitChipReady()) return FailRead(IDS_OTP_STATUS_FAILED);
    if (!Link().PowerOff()) return FailRead(IDS_OTP_POWER_OFF_FAILED);

    for (size_t n = 0; n < options.size(); ++n)
        AppendLog(false, FormatOptionLine(static_cast<uint32_t>(kOtpOptionBase + n), options[n]));
    BurnerViews* views = Views();
    if (views) {
        views->SetMemoryText(FormatReadReport(options, std::span<const uint16_t>(code.data(), words), m_language));
        views->ResetTitle();
    }

    // The option words, open/short block and blank word are shown together only in service mode
    // and only when views exist.
    if (Mode() == kModeService && views) {
        OptionReadback record;
        record.optionWords = options;
        record.openShortPins = m_openShort.pins.get();
        std::memcpy(record.packageBytes.data(), m_openShort.values, record.packageBytes.size());
        record.wordMask = BlankWord();
        record.devicePath = DeviceFilePath();
        views->ShowOptionRead(record);
    }
    return true;
}

// ---- the service mode's access code

bool COtpBurner::CheckModeAccessCode() {
    // The key file lives in the profile file's directory.
    const std::string path = service_code::KeyFilePath(parentPath(m_profile.filePath()));
    service_code::KeyProblem problem = service_code::KeyProblem::None;
    std::optional<service_code::Key> key = service_code::LoadOrCreateKey(path, &problem);
    // Without a key nothing is asked; the log names the file and whether it was malformed, could
    // not be created, or could not be read.
    if (!key) {
        const int id = problem == service_code::KeyProblem::Malformed    ? IDS_OTP_KEY_MALFORMED
                       : problem == service_code::KeyProblem::NotCreated ? IDS_OTP_KEY_NOT_CREATED
                                                                         : IDS_OTP_KEY_UNREADABLE;
        LogLine(formatOtpText(id, m_language, path.c_str()));
        return false;
    }
    SettingsDialogs* dialogs = settingsDialogs();
    std::string typed;
    const bool answered =
        dialogs && dialogs->PromptOtpPassword(otpViewTexts().text(IDS_OTP_ACCESS_PROMPT, m_language),
                                              kAccessCodeLength, typed) == kDialogOk;
    // A missing or unconfirmed dialog counts as refused; the code is checked against the key at
    // the current time.
    const bool ok = answered && service_code::Accepts(*key, typed, processClock().now());
    // Both the typed text and the key are wiped whatever the outcome.
    service_code::Wipe(typed);
    service_code::Wipe(*key);
    // Only a confirmed but wrong code gets a message box; a cancel fails without one.
    if (answered && !ok && m_pMainWnd)
        m_pMainWnd->MessageBox(otpViewTexts().text(IDS_OTP_ACCESS_WRONG, m_language), {}, 0);
    return ok;
}

}  // namespace quenlor
