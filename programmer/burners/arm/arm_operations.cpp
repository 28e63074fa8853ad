// The ARM chip operations (erase, program, the automatic operation, read),
// code files, the memory view and the checksums. Every chip access goes
// through the library's flash-algorithm calls: ConfigureAlgorithm, InitMCU,
// the access itself, UnInitMCU.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "platform/clock.h"
#include "platform/language.h"
#include "platform/own_texts.h"
#include "platform/profile_store.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/arm_view.h"
#include "programmer/core/image_file.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/registry_tool.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/settings_dialogs.h"

namespace quenlor {

namespace {

// Code goes out in whole 1024-byte blocks, and Program counts progress in blocks. LoadCode rounds
// imageLength up to this size, so the last block is always full. For example, a 1500-byte file
// gives an imageLength of 2048, which is two writes.
constexpr uint32_t kWriteBlock = 1024;
constexpr uint32_t kWriteTimeoutMs = 10000;
// ReadChip always asks for 64 bytes at a time, so every buffer it fills must have room for the
// size rounded up to 64. For a size of 100, the second read fills offsets 64 to 127.
constexpr uint32_t kReadPiece = 64;
constexpr uint32_t kReadTimeoutMs = 2000;
// AfterProgram sends this command number through OtherCmd.
constexpr uint32_t kAfterProgramCode = 232;
// A sector map of 16 bytes holds 128 bits. Bit j of byte i stands for sector 8*i+j.
constexpr size_t kEraseMapBytes = 16;
// The page dialog in LoadCode offers only the first 128 sectors.
constexpr size_t kLoadPages = 128;
// Key pattern for the stored list of read addresses. TakeReadAddress writes this list and
// FillReadAddressCombo reads it back.
constexpr const char* kReadArrayPattern = "ReadArr%d";
constexpr const char* kReadSizeKey = "ReadSize";

// Wall-clock seconds since the clock's epoch, cut to 32 bits. UpdateChecksums passes this value
// on.
uint32_t nowSeconds() {
    const auto since = processClock().now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// The format must take an unsigned long long, which is why every caller uses an ll conversion. The
// result is cut to 31 characters.
std::string hexText(const char* format, uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// The result of FailStep, carrying the chip's cause, becomes the step's result when InitMCU fails.
bool CArmBurner::InitChip(const char* step) {
    if (Link().InitMCU()) return true;
    return FailStep(step, Text(IDS_CONNECT_CHIP_CHECK), {}, ChipCause());
}

// ConfigureAlgorithm must come before InitMCU. Callers pass region 1 for the option area
// (EraseOption) and 0 for code.
bool CArmBurner::StartChip(const char* step, uint8_t region) {
    uint8_t algorithm = m_config->algorithm;
    // The library may write the region byte back; nothing reads it.
    Link().ConfigureAlgorithm(&algorithm, &region);
    return InitChip(step);
}

// The library takes the address and mode by pointer, so it gets the local copies. On failure, the
// address appears in the text as eight hex digits and is also passed to FailStep.
bool CArmBurner::EraseAt(const char* step, uint32_t address, uint8_t mode) {
    if (Link().EraseMcu(&address, &mode)) return true;
    const std::string text =
        ownText(IDS_ARM_ERASE_FAILED_AT, m_language, {hexText("0x%08llX", address)});
    return FailStep(step, text, address);
}

// ---- erase

bool CArmBurner::EraseOption(uint8_t mode) {
    // Starts the chip itself with region 1 and erases at the option start address in the given
    // mode.
    if (!StartChip("erase option", 1)) return false;
    return EraseAt("erase option", m_deviceInfo->optionStartAddr.get(), mode);
}

// Calls no ConfigureAlgorithm of its own; it relies on Erase having started the chip with region
// 0. It erases in mode 1 at the code start address.
bool CArmBurner::EraseChip() {
    if (!InitChip("erase chip")) return false;
    return EraseAt("erase chip", m_deviceInfo->codeStartAddr.get(), 1);
}

// Erases each sector whose bit is set, in mode 0, and stops at the first failure. For example,
// map[1] == 0x05 erases sectors 8 and 10, at start+8*sector and start+10*sector. InitMCU runs here
// again after Erase's StartChip.
bool CArmBurner::EraseSectors(const uint8_t* map) {
    if (!InitChip("erase sectors")) return false;
    const uint32_t start = m_deviceInfo->codeStartAddr.get();
    const uint32_t sector = m_deviceInfo->sectorSize.get();
    for (uint32_t i = 0; i < kEraseMapBytes; ++i) {
        for (uint32_t j = 0; j < 8; ++j) {
            if ((map[i] >> j & 1) && !EraseAt("erase sectors", start + sector * (8 * i + j), 0)) return false;
        }
    }
    return true;
}

// The option area goes first, and its failure ends the step. Code is erased only when its flag is
// set and the mode is non-zero. With any mode other than 1 or 2, the chip is started and let go
// without being erased. UnInitMCU runs only on success.
bool CArmBurner::Erase() {
    const ArmChipConfig& c = *m_config;
    if ((c.areaFlags & kArmAreaOption) && !EraseOption(1)) return false;
    if (!(c.areaFlags & kArmAreaEraseCode) || c.codeEraseMode == 0) return true;
    if (!StartChip("erase", 0)) return false;
    bool ok = true;
    if (c.codeEraseMode == 1) ok = EraseSectors(c.sectorSelect);
    else if (c.codeEraseMode == 2) ok = EraseChip();
    // A failed erase leaves the chip as the library left it.
    if (!ok) return false;
    Link().UnInitMCU();
    return true;
}

// ---- program

bool CArmBurner::Program() {
    // Code and option are separate parts. Each one runs only if its area flag is set, and each
    // lets the chip go with UnInitMCU.
    CArmUsbPack& link = Link();
    if (m_config->areaFlags & kArmAreaProgramCode) {
        if (!StartChip("program", 0)) return false;
        // For example, an imageLength of 3072 gives a progress range of 3 and writes at offsets 0,
        // 1024 and 2048. A failed write returns without UnInitMCU.
        const uint32_t length = std::min<uint32_t>(m_deviceInfo->imageLength.get(), kArmCodeImageSize);
        const uint32_t start = m_deviceInfo->codeStartAddr.get();
        ProgressRange(static_cast<int>(length / kWriteBlock));
        for (uint32_t offset = 0; offset < length; offset += kWriteBlock) {
            if (!link.WriteCode(start + offset, m_code.data() + offset, kWriteBlock, kWriteTimeoutMs))
                return FailStep("program", Text(IDS_WRITE_CODE_FAILED), start + offset);
            ProgressPos(static_cast<int>(offset / kWriteBlock));
        }
        ProgressPos(static_cast<int>(length / kWriteBlock));
        link.UnInitMCU();
    }
    if (m_config->areaFlags & kArmAreaOption) {
        // An option write that failed fails the program step.
        const bool written = WriteOption(m_optionData.data(), m_regionAlgorithm);
        // The chip is let go either way; the failed write tells the cause.
        const StepCause cause = link.Session().LastCause();
        link.UnInitMCU();
        if (!written) return FailStep("program option", Text(IDS_WRITE_OPTION_FAILED), {}, cause);
    }
    return true;
}

// Sends 65 zero bytes with the command, ignores the reply, and always returns true.
bool CArmBurner::AfterProgram() {
    const uint8_t zeros[65] = {};
    Link().OtherCmd(kAfterProgramCode, zeros);
    return true;
}

// Program runs only after Erase succeeds. The results of the run command and AfterProgram are not
// checked.
bool CArmBurner::AutoProgram() {
    if (!Erase() || !Program()) return false;
    Link().SendRunCommand(m_config->runAfterProgram);
    AfterProgram();
    return true;
}

// ---- read

bool CArmBurner::ReadChip(const char* step, uint64_t start, uint64_t size, uint8_t* out,
                          const std::function<bool(uint64_t, std::span<const uint8_t>)>& piece) {
    // The 64-bit address goes to ReadCode split into its low and high 32-bit halves. The piece
    // callback sees only the bytes inside size; for size 100, the second call gets 36 bytes. A
    // callback that returns false ends the read at once, with no FailStep of ReadChip's own.
    CArmUsbPack& link = Link();
    ProgressRange(static_cast<int>(size / kReadPiece));
    for (uint64_t offset = 0; offset < size; offset += kReadPiece) {
        const uint64_t at = start + offset;
        // The last piece of a size that is no multiple of the piece is read whole.
        if (!link.ReadCode(static_cast<uint32_t>(at), static_cast<uint32_t>(at >> 32), out + offset, kReadPiece,
                           kReadTimeoutMs))
            return FailStep(step, Text(IDS_READ_CODE_FAILED), static_cast<uint32_t>(at));
        if (piece && !piece(at, {out + offset, static_cast<size_t>(std::min<uint64_t>(kReadPiece, size - offset))}))
            return false;
        ProgressPos(static_cast<int>(offset / kReadPiece));
    }
    ProgressPos(static_cast<int>(size / kReadPiece));
    return true;
}

// Every byte of the code area reads 0xFF; the first that does not is named.
bool CArmBurner::BlankCheck() {
    // The buffer is 64 bytes larger than the code area so the last whole piece fits.
    if (!StartChip("blank check", 0)) return false;
    const uint64_t size = static_cast<uint64_t>(GetCodeSize());
    std::vector<uint8_t> code(size + kReadPiece);
    const bool blank = ReadChip("blank check", m_deviceInfo->codeStartAddr.get(), size, code.data(),
                                [&](uint64_t at, std::span<const uint8_t> bytes) {
                                    const auto dirty = std::find_if(bytes.begin(), bytes.end(),
                                                                    [](uint8_t b) { return b != 0xFF; });
                                    if (dirty == bytes.end()) return true;
                                    // The first non-0xFF byte's offset within the piece is added
                                    // to the piece's address. For example, a piece at 0x08000040
                                    // with index 5 reports 0x08000045.
                                    const auto address = static_cast<uint32_t>(at + (dirty - bytes.begin()));
                                    return FailStep("blank check",
                                                    "CODE BlankCheck Fail! " + hexText("0x%08llX", address),
                                                    address, StepCause::Mismatch);
                                });
    // On a failure the chip is not let go, just as Erase does.
    if (!blank) return false;
    Link().UnInitMCU();
    return true;
}

bool CArmBurner::TakeReadAddress(const ReadFields& fields, const char* pattern) {
    // The parse allows values up to the full 32-bit range.
    const std::optional<uint32_t> address = ParseReadSize(fields.addressText, std::numeric_limits<uint32_t>::max());
    // Nothing went out: the request itself is not one the chip can take.
    if (!address) {
        return FailStep("read",
                        ownText(IDS_ARM_READ_ADDRESS_INVALID, m_language, {fields.addressText}),
                        {}, StepCause::NotSent);
    }
    // FillReadAddressCombo sets m_readStart again from the first stored entry, so the stored list
    // decides where the read starts.
    if (*address != m_readStart) {
        m_readStart = *address;
        CRegistryTool(m_profile).WriteIntArray(static_cast<int>(*address), pattern);
        FillReadAddressCombo();
    }
    return true;
}

// The parameters are unused. The size, address and data width come from the window's read fields.
bool CArmBurner::Read(uint32_t, uint8_t*, size_t, int) {
    // Bytes that are never read show as erased.
    std::fill(m_read.begin(), m_read.end(), uint8_t{0xFF});
    const ReadFields fields = CurrentReadFields();
    // A size beyond the read image is refused (with its line) before the chip is touched.
    const std::optional<uint32_t> size = RequestedReadSize();
    if (!size) return false;
    m_readSize = *size;
    m_profile.writeInt("SET", kReadSizeKey, static_cast<int>(*size));
    // Reloads the size through CRegistryTool, which shows it as hex and sets m_readSize again from
    // the profile.
    GetReadSize();

    if (!TakeReadAddress(fields, kReadArrayPattern)) return false;

    // The chip is touched only after both the size and the address are accepted.
    if (!StartChip("read", 0)) return false;
    if (!ReadChip("read", m_readStart, m_readSize, m_read.data(), {})) return false;
    Link().UnInitMCU();
    // The view shows the bytes reversed only when the configured algorithm is 0.
    ShowMemory(m_read, m_readSize, fields.dataWidthIndex, m_config->algorithm == 0);
    return true;
}

// ---- code files

LoadResult CArmBurner::LoadCode(const std::string& path) {
    // A null file means the path's type is not one CPFile handles.
    const std::unique_ptr<CPFile> file = CPFile::Create(path);
    if (!file) {
        LogLine(ownText(IDS_ONLY_HEX_BIN_LOADED, m_language, {path}));
        return LoadResult::Failed;
    }
    const uint32_t codeSize = std::min<uint32_t>(static_cast<uint32_t>(GetCodeSize()), kArmCodeImageSize);
    // Staged as large as the code image: a file larger than the chip loads
    // what fits, and only one beyond the image is refused by the reader.
    std::vector<uint8_t> staging(kArmCodeImageSize, 0xFF);
    const size_t bytes = file->Read(staging, path, true, m_deviceInfo->codeStartAddr.get());
    // A reader that returned zero bytes without an error message fails without logging a line.
    if (bytes == 0) {
        if (!file->LastError().message.empty()) LogLine(file->LastError().describe());
        return LoadResult::Failed;
    }

    const uint32_t sector = m_sectorSize;
    std::array<uint8_t, kLoadPages> pages{};
    // Each of the first 128 sectors is offered ticked if it starts below codeSize. For example,
    // with 1024-byte sectors and a 64 KB code size, pages 0 to 63 are ticked and 64 to 127 are
    // not.
    for (size_t k = 0; k < pages.size(); ++k) pages[k] = uint64_t{k} * sector < codeSize ? 1 : 0;
    const std::string caption = pickText(m_language, "加载代码", "Load CODE");
    // On cancel, m_code is left as it was, because it is cleared only after the choice.
    if (!SelectPages(pages.data(), pages.size(), caption, sector, 1)) return LoadResult::Cancelled;

    std::fill(m_code.begin(), m_code.end(), uint8_t{0xFF});
    // Sectors past the page choice are taken whole.
    for (uint64_t k = 0; k * sector < codeSize; ++k) {
        if (k < pages.size() && !pages[k]) continue;
        const uint64_t at = k * sector;
        std::copy_n(staging.begin() + static_cast<std::ptrdiff_t>(at), std::min<uint64_t>(sector, codeSize - at),
                    m_code.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const size_t taken = std::min<size_t>(bytes, codeSize);
    // The length counts the bytes the file gave, even those in unchosen sectors, rounded up to
    // 1024. For example, 5000 bytes gives 5120.
    m_deviceInfo->imageLength.set(static_cast<uint32_t>((taken + kWriteBlock - 1) / kWriteBlock * kWriteBlock));
    if (bytes > codeSize) ReportImageCut(bytes, codeSize, path);
    return LoadResult::Loaded;
}

// An image value of 0 saves the code buffer; any other value saves the last read.
bool CArmBurner::SaveCode(const std::string& path, int image) {
    const std::unique_ptr<CPFile> file = CPFile::Create(path);
    if (!file) {
        LogLine(ownText(IDS_ONLY_HEX_BIN_SAVED, m_language, {path}));
        return false;
    }
    const uint32_t codeSize = std::min<uint32_t>(static_cast<uint32_t>(GetCodeSize()), kArmCodeImageSize);
    const std::vector<uint8_t>& source = image != 0 ? m_read : m_code;
    // Erased chunks are left out, so loading the file back gives the same image.
    if (file->Write({source.data(), codeSize}, path, true, m_deviceInfo->codeStartAddr.get(), uint8_t{0xFF}))
        return true;
    LogLine(file->LastError().describe());
    return false;
}

// ---- views

void CArmBurner::ShowMemory(std::span<const uint8_t> data, size_t size, int width, bool reversal, bool resetTitle) {
    // Nothing is drawn when the burner has no views.
    if (BurnerViews* views = Views()) ShowMemoryView(*views, BuildMemoryView(data, size, width, reversal), resetTitle);
}

void CArmBurner::InitMainView() {
    if (!m_pMainWnd) return;
    m_pMainWnd->SetReadFieldsEnabled(true);
    m_pMainWnd->SetDataWidthIndex(0);
    GetReadSize();
    FillReadAddressCombo();
}

// Reads the value Read stores, shows it as lowercase hex, and makes it m_readSize.
uint32_t CArmBurner::GetReadSize() {
    const auto size = static_cast<uint32_t>(CRegistryTool(m_profile).ReadInt(kReadSizeKey));
    if (BurnerViews* views = Views()) views->SetSizeText(hexText("0x%llx", size));
    m_readSize = size;
    return size;
}

// Relies on the stored list holding at least one address. The first entry becomes both the
// selected item and m_readStart.
void CArmBurner::FillReadAddressCombo() {
    CRegistryTool registry(m_profile);
    const CRegistryTool::IntList& addresses = registry.ReadIntArray(kReadArrayPattern);
    std::vector<std::string> items;
    for (int address : addresses) items.push_back(hexText("0x%08llx", static_cast<uint32_t>(address)));
    if (BurnerViews* views = Views()) views->SetAddressItems(items, items.front());
    m_readStart = static_cast<uint32_t>(addresses.front());
}

void CArmBurner::RefreshView() {
    if (!m_pMainWnd) return;
    m_pMainWnd->SetResultState(kResultChip);
    const auto codeSize = std::min<uint32_t>(static_cast<uint32_t>(GetCodeSize()), kArmCodeImageSize);
    ShowMemory(m_code, codeSize, m_pMainWnd->DataWidthIndex(), m_config->algorithm == 0);
    UpdateChecksums();
    m_pMainWnd->SetStatusPane(3, m_config->supply ? "5.0V" : "3.3V");
    m_pMainWnd->SetStatusPane(2, "");
}

void CArmBurner::UpdateChecksums() {
    // UpdateArmChecksums runs before the views are checked, so it runs even when nothing will show
    // its rows.
    const ArmChecksumRecords records{m_code, OptionData(), *m_config, *m_deviceInfo, m_projectHeader};
    const std::vector<ChecksumRow> rows =
        UpdateArmChecksums(records, static_cast<uint32_t>(GetCodeSize()), nowSeconds());
    BurnerViews* views = Views();
    if (!views) return;
    views->ClearChecksums();
    for (const ChecksumRow& row : rows) views->AddChecksumRow(row.caption, row.value);
}

// The dialog edits a copy of the first codeSize bytes, and at most codeSize bytes come back.
// Setting imageLength to the whole code size makes Program and the download send the whole area
// after any edit.
void CArmBurner::EditCode(int wordBits) {
    SettingsDialogs* dialogs = settingsDialogs();
    if (!dialogs) return;
    const uint32_t codeSize = std::min<uint32_t>(static_cast<uint32_t>(GetCodeSize()), kArmCodeImageSize);
    std::vector<uint8_t> data(m_code.begin(), m_code.begin() + codeSize);
    if (dialogs->EditData(wordBits, data) != kDialogOk) return;
    std::copy_n(data.begin(), std::min<size_t>(data.size(), codeSize), m_code.begin());
    m_deviceInfo->imageLength.set(codeSize);
    RefreshView();
}

}  // namespace quenlor
