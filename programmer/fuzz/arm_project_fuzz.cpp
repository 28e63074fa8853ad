// ARM and RISC-V project files through the burners' OpenProject, on the
// shipped chips' device files. The first byte chooses the family and the
// form of the rest:
//   plain: patches (u16 offset, u8 length, bytes) over the image the burner
//          saves for a filled project; the target encodes it, so the parser
//          sees what the codec gives it;
//   raw:   the stored file's first bytes over such a saved file, cut to the
//          input's length when asked, for the size and codec refusals.
// A refusal logs why and lights FAIL; an accepted project saves and opens
// again, on a fresh burner, to the same records.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/burners/arm/testing/project_snapshot.h"
#include "programmer/core/log_output.h"
#include "programmer/core/project_codec.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/text_log_pane.h"

using namespace quenlor;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kRsicvChoice = 0x01;
constexpr uint8_t kRawChoice = 0x02;
constexpr uint8_t kCutChoice = 0x04;
constexpr size_t kPatchedSpan = 0x10000;  // the records and the start of the code

void check(bool condition) {
    if (!condition) std::abort();
}

// Saves flush what they write; in memory that costs nothing.
bool preferMemoryFolder() {
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error)) ::setenv("TMPDIR", "/dev/shm", 0);
    return true;
}

class Ground {
public:
    Ground() {
        setProcessClockForTesting(&clock_);
        const std::string shipped = QUENLOR_DEV_DIR;
        std::filesystem::create_directories(dev_);
        for (const char* family : {"ARM", "RSICV"})
            std::filesystem::copy(shipped + "/" + family, dev_ + "/" + family,
                                  std::filesystem::copy_options::recursive);
        setExecutableDirForTesting(dir_.path());
        CLogOutput::Instance().SetSink(&log_.sink);
        window_.autoMassMode = false;
        for (bool rsicv : {false, true}) saved_[rsicv] = filledProjectImage(rsicv);
    }

    std::unique_ptr<CArmBurner> fresh(bool rsicv) {
        std::unique_ptr<CArmBurner> b = rsicv ? std::make_unique<CRsicvBurner>(profile_)
                                              : std::make_unique<CArmBurner>(profile_);
        b->m_language = 1033;
        b->Attach(&window_, rsicv ? "TZR3201" : "TZ32F030C8", DeviceSelection::fromIndex(1));
        return b;
    }
    const Bytes& saved(bool rsicv) const { return saved_[rsicv]; }
    std::string path(const char* name) const { return dir_.path() + "/" + name; }
    void write(const std::string& file, const Bytes& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        check(out.good());
    }
    void clear() {
        log_.history.clear();
        window_.resultStates.clear();
    }
    const std::string& logged() const { return log_.history; }
    const std::vector<unsigned>& lights() const { return window_.resultStates; }

private:
    // The plain image of a project with something in every record.
    Bytes filledProjectImage(bool rsicv) {
        std::unique_ptr<CArmBurner> b = fresh(rsicv);
        check(b->LoadConfig(dev_, true));
        constexpr uint32_t kCodeLength = 0x2000;
        for (uint32_t i = 0; i < kCodeLength; ++i) b->CodeImage()[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
        for (size_t i = 0; i < kArmOptionDataSize; ++i) b->OptionData()[i] = static_cast<uint8_t>(i * 7 + 9);
        b->ProgrammerInfo().fill(0x21);
        b->LimitArea().counts.fill(7);
        b->Config().serialNumber.set(0x1122334455667788ull);
        b->Config().burnLimit.set(5000);
        if (rsicv) {
            auto& r = static_cast<CRsicvBurner&>(*b);
            b->Config().Set(kRsicvImageLength32, 4, false, kCodeLength);
            b->Config().Set(kRsicvImageLength1K, 4, false, kCodeLength);
            b->Config().Set(kRsicvLoaderLength, 4, false, 256);
            for (size_t i = 0; i < kRsicvLoaderSize; ++i) r.LoaderArea()[i] = static_cast<uint8_t>(i * 3 + 77);
        } else {
            b->DeviceInfo().imageLength.set(kCodeLength);
        }
        b->UpdateChecksums();
        const std::string file = path("saved.qpf");
        check(b->SaveProject(file));
        const std::optional<std::string> stored = readFile(file);
        check(stored.has_value());
        const std::optional<Bytes> plain = CProjectCodec().Decode(
            std::span(reinterpret_cast<const uint8_t*>(stored->data()), stored->size()));
        check(plain.has_value());
        return *plain;
    }

    ManualClock clock_;
    bool inMemory_ = preferMemoryFolder();
    ScopedTempDir dir_;
    std::string dev_ = dir_.path() + "/DEV";
    ProfileStore profile_{kCompanyKey, "vx-programmer", dir_.path() + "/config"};
    TextLogPane log_;
    FakeMainWindowServices window_;
    Bytes saved_[2];
};

Ground& ground() {
    static Ground g;
    return g;
}

Bytes patched(Bytes image, const uint8_t* data, size_t size) {
    for (size_t at = 0; at + 3 <= size;) {
        const size_t offset = (data[at] | data[at + 1] << 8) % kPatchedSpan;
        const size_t length = std::min<size_t>({data[at + 2], size - at - 3, kPatchedSpan - offset});
        std::copy_n(data + at + 3, length, image.begin() + static_cast<std::ptrdiff_t>(offset));
        at += 3 + length;
    }
    return image;
}

Bytes rawFile(const Bytes& plain, const uint8_t* data, size_t size, bool cut) {
    Bytes stored = CProjectCodec().Encode(plain);
    std::copy_n(data, std::min(size, stored.size()), stored.begin());
    if (cut) stored.resize(std::min(size, stored.size()));
    return stored;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Ground& g = ground();
    const uint8_t choice = data[0];
    const bool rsicv = choice & kRsicvChoice;
    const Bytes& saved = g.saved(rsicv);
    const Bytes file = (choice & kRawChoice) ? rawFile(saved, data + 1, size - 1, choice & kCutChoice)
                                             : CProjectCodec().Encode(patched(saved, data + 1, size - 1));
    const std::string input = g.path("input.qpf");
    g.write(input, file);

    std::unique_ptr<CArmBurner> burner = g.fresh(rsicv);
    g.clear();
    if (!burner->OpenProject(input)) {
        check(!g.logged().empty());
        check(!g.lights().empty() && g.lights().back() == kResultFail);
        return 0;
    }
    const std::string again = g.path("again.qpf");
    check(burner->SaveProject(again));
    const ArmProjectSnapshot held = ArmProjectSnapshot::of(*burner);
    std::unique_ptr<CArmBurner> reopened = g.fresh(rsicv);
    check(reopened->OpenProject(again));
    check(ArmProjectSnapshot::of(*reopened) == held);
    return 0;
}
