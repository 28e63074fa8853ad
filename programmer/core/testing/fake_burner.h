#pragma once
// A burner for tests: every family operation records its call and answers
// `result`. Registered for a family with ScopedBurnerFamily, it stands in for
// a family that is not built.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "programmer/core/burn_file_access.h"
#include "programmer/core/burner.h"
#include "programmer/core/testing/plain_link.h"

namespace quenlor {

class FakeBurner : public CBurner, public BurnFileAccess {
public:
    FakeBurner(ProfileStore& profile, BurnerType family) : CBurner(profile) {
        m_family = family;
        if (familyCapabilities()) capabilities = familyCapabilities()(family);
        SetModeValue(0);
        m_pLink = std::make_unique<PlainLink>();
        ++alive();
    }
    ~FakeBurner() override { --alive(); }

    // Burners of this kind in existence, to see the window replace or keep them.
    static int& alive() {
        static int count = 0;
        return count;
    }

    // What the burn-file operations of every fake do and did. A burn file
    // is "scrambled" when it starts with kScrambledMark; its plain bytes
    // follow the mark.
    static constexpr std::string_view kScrambledMark = "SCRAMBLED:";
    struct BurnFiles {
        bool failDescramble = false;
        std::vector<std::string> copies;  // plain copies written, in order
    };
    static BurnFiles& burnFiles() {
        static BurnFiles files;
        return files;
    }

    // What the window reads of the fake's family. Tests that link the
    // families hand every new fake its family's (familyCapabilities), so it
    // answers the window as that family does; else it has nothing extra.
    BurnerCapabilities capabilities;
    static std::function<BurnerCapabilities(BurnerType)>& familyCapabilities() {
        static std::function<BurnerCapabilities(BurnerType)> lookup;
        return lookup;
    }
    BurnerCapabilities Capabilities() const override { return capabilities; }

    bool result = true;
    // LoadCode: the user backed out of a choice (when `result` holds).
    bool cancelLoad = false;
    // A call whose record starts with this text throws instead.
    std::string throwOn;
    std::vector<std::string> calls;

    bool AutoProgram() override { return record("AutoProgram"); }
    bool Read(uint32_t, uint8_t*, size_t length, int) override {
        return record("Read:" + std::to_string(length));
    }
    bool Erase() override { return record("Erase"); }
    bool BlankCheck() override { return record("BlankCheck"); }
    bool Program() override { return record("Program"); }
    bool Verify() override { return record("Verify"); }
    bool DownloadToProgrammer() override { return record("Download"); }
    bool OpenProject(const std::string& path) override { return record("OpenProject:" + path); }
    bool SaveProject(const std::string& path) override { return record("SaveProject:" + path); }
    LoadResult LoadCode(const std::string& path) override {
        if (!record("LoadCode:" + path)) return LoadResult::Failed;
        return cancelLoad ? LoadResult::Cancelled : LoadResult::Loaded;
    }
    bool SaveCode(const std::string& path, int) override { return record("SaveCode:" + path); }
    bool LoadConfig(const std::string&, bool reset) override {
        return record(std::string("LoadConfig:") + m_strChipName + (reset ? ":reset" : ""));
    }
    bool ShowSettings() override { return record("ShowSettings"); }
    void InitMainView() override { record("InitMainView"); }
    void RefreshView() override { record("RefreshView"); }
    int ResetConfig(int) override { return record("ResetConfig") ? 1 : 0; }
    bool SetMode(int mode, int flag) override {
        record("SetMode:" + std::to_string(mode));
        SetModeValue(mode == 100 ? Mode() : mode);
        return CBurner::SetMode(mode, flag);
    }

    std::optional<PlainBurnFile> DescrambleBurnFile(const std::string& path) override {
        record("DescrambleBurnFile:" + path);
        if (burnFiles().failDescramble) return std::nullopt;
        const std::optional<std::string> bytes = readFile(path);
        if (!bytes) return std::nullopt;
        if (!bytes->starts_with(kScrambledMark)) return PlainBurnFile::Original(path);
        ScopedTempFile copy(".dec");
        if (!copy.valid() || !copy.write(std::string_view(*bytes).substr(kScrambledMark.size()))) return std::nullopt;
        burnFiles().copies.push_back(copy.path());
        return PlainBurnFile::Copy(std::move(copy));
    }
    bool SaveRawWords(const std::string& path) override { return record("SaveRawWords:" + path); }

private:
    bool record(std::string call) {
        if (!throwOn.empty() && call.starts_with(throwOn)) throw std::runtime_error(call);
        calls.push_back(std::move(call));
        return result;
    }
};

// Plugs FakeBurner in for a family for one scope.
class ScopedBurnerFamily {
public:
    explicit ScopedBurnerFamily(BurnerType family) : family_(family) {
        RegisterBurnerFamily(family, [family](ProfileStore& profile) {
            return std::make_unique<FakeBurner>(profile, family);
        });
    }
    ~ScopedBurnerFamily() { RegisterBurnerFamily(family_, {}); }
    ScopedBurnerFamily(const ScopedBurnerFamily&) = delete;
    ScopedBurnerFamily& operator=(const ScopedBurnerFamily&) = delete;

private:
    BurnerType family_;
};

}  // namespace quenlor
