#include "programmer/core/burner.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>

#include "platform/profile_store.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/port.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

namespace {

constexpr uint32_t kOpenTimeoutMs = 1000;
// The page dialog's rows.
constexpr size_t kMaxPageEntries = 128;

struct Registry {
    std::mutex mutex;
    std::map<int, BurnerMaker> makers;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

CBurner::CBurner(ProfileStore& profile)
    : m_device(profile),
      m_language(static_cast<uint16_t>(profile.getInt("Settings", "LANGID", kLangChinese))),
      m_profile(profile) {}

CBurner::~CBurner() = default;

bool CBurner::Open() {
    uint16_t vendorId = 0;
    int failureText = 0;
    if (m_device.name == "TQ") {
        vendorId = kTqVendorId;
        failureText = IDS_CONNECT_PROGRAMMER_FAILED;
    } else if (m_device.name == "LINK") {
        vendorId = kLinkVendorId;
        failureText = IDS_CONNECT_EMULATOR_FAILED;
    } else {
        return false;
    }
    const std::string path = m_pMainWnd ? m_pMainWnd->Port().GetSelectedPath() : std::string();
    if (m_pLink && m_pLink->Open(vendorId, kProgrammerProductId, path, kOpenTimeoutMs)) return true;
    CLogOutput::Instance().PrintText(1, programmerTexts().text(failureText, m_language));
    return false;
}

void CBurner::Close() {
    if (m_pLink) m_pLink->Close();
}

std::string CBurner::GetVersion() { return m_pLink ? m_pLink->GetVersion() : std::string(); }

std::string CBurner::GetUid() {
    std::string text;
    if (m_pLink) m_pLink->GetUid(text);
    return text;
}

bool CBurner::AfterProgram() { return true; }

bool CBurner::Choice(uint8_t family) { return m_pLink && m_pLink->Choice(family); }

bool CBurner::Connect() { return m_pLink && m_pLink->OnLine(); }

bool CBurner::Disconnect() { return m_pLink && m_pLink->OffLine(); }

bool CBurner::RunTest() { return true; }

bool CBurner::UpdateFirmware(const std::string&) {
    CLogOutput::Instance().PrintText(1, programmerTexts().text(IDS_FIRMWARE_UPDATE_NOT_BUILT, m_language));
    return false;
}

int CBurner::GetCodeSize() { return m_codeSize; }

void CBurner::UpdateChecksums() {}

void CBurner::EditCode(int) {}

void CBurner::EditEeprom() {}

bool CBurner::ReadOption(uint32_t, uint8_t*, size_t, int) { return false; }

bool CBurner::SetMode(int, int) { return true; }

void CBurner::ToggleClearPassword() {}

bool CBurner::SelectPages(uint8_t* flags, size_t flagCount, const std::string& caption, uint32_t pageSize,
                          uint32_t grouping) {
    if (pageSize == 0 || grouping == 0 || !m_pMainWnd || (flagCount != 0 && !flags)) return false;
    const std::string nothingChosen = programmerTexts().text(IDS_NO_REGION_SELECTED, m_language);
    const uint32_t codeSize = m_codeSize > 0 ? static_cast<uint32_t>(m_codeSize) : 0;
    const size_t count = std::min<size_t>({codeSize / pageSize / grouping, kMaxPageEntries, flagCount});

    PageDialogRequest request;
    request.title = caption;
    request.rowUnit = grouping;
    request.codeSize = codeSize;
    request.langId = m_language;
    request.states.assign(flags, flags + count);
    if (!m_pMainWnd->RunPageDialog(request)) {
        m_pMainWnd->MessageBox(nothingChosen, {}, 0);
        return false;
    }
    request.states.resize(count, 0);
    const bool any = std::any_of(request.states.begin(), request.states.end(), [](int s) { return s != 0; });
    if (!any) {
        // Nothing to import: the caller's choice stays as it was.
        m_pMainWnd->MessageBox(nothingChosen, {}, 0);
        return false;
    }
    for (size_t i = 0; i < count; ++i) flags[i] = request.states[i] ? 1 : 0;
    return true;
}

void RegisterBurnerFamily(BurnerType family, BurnerMaker maker) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (maker) r.makers[family] = std::move(maker);
    else r.makers.erase(family);
}

bool IsBurnerFamilyBuilt(int familyCode) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.makers.count(familyCode) != 0;
}

std::string BurnerFamilyName(int familyCode) {
    static const char* const names[kBurnerFamilyCount] = {"Flash", "OTP", "ARM", "MTP", "RISC-V"};
    return familyCode >= 0 && familyCode < kBurnerFamilyCount ? names[familyCode] : "";
}

std::unique_ptr<CBurner> CreateBurner(int familyCode, ProfileStore& profile, std::string* failure, int langId) {
    if (failure) failure->clear();
    const auto code = static_cast<int8_t>(familyCode);
    if (code != familyCode || code < 0 || code >= kBurnerFamilyCount) return nullptr;
    BurnerMaker maker;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (const auto it = r.makers.find(code); it != r.makers.end()) maker = it->second;
    }
    std::unique_ptr<CBurner> burner;
    if (maker) {
        try {
            burner = maker(profile);
        } catch (const std::bad_alloc&) {
            burner.reset();
        }
    }
    if (!burner && failure) {
        std::string text = programmerTexts().text(maker ? IDS_BURNER_CREATE_FAILED : IDS_BURNER_NOT_BUILT, langId);
        if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, BurnerFamilyName(code));
        *failure = std::move(text);
    }
    return burner;
}

}  // namespace quenlor
