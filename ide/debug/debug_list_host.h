#pragma once
// What the watch, SFR and stack windows need of the frame around them. The
// main frame serves it; the bench and the window tests serve it over an
// engine of their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ide/debug/refresh_reads.h"

namespace quenlor {
class ProfileStore;
}

namespace quenlor::ide {

class CIceDebugger;
class CProject;

class DebugListHost {
public:
    virtual ~DebugListHost() = default;
    // Animate or Running: nothing is read and no value editor opens.
    virtual bool IsTargetRunning() const = 0;
    // The target may be read now (a session halted, its link free).
    virtual bool CanReadTarget() const { return !IsTargetRunning(); }
    // A read of the target: `read` where the emulator is talked to (the
    // debug session's worker), then `show` on the window's thread, which
    // only shows what was read. Here both run at once.
    virtual void ReadTarget(std::function<void(CIceDebugger&)> read, std::function<void()> show) {
        read(debugger());
        show();
    }
    // A read of target locations (through ReadTarget). While a RefreshScope
    // lives it joins the reads of the other windows refreshed with it, all
    // read together when the scope ends; otherwise it is read at once.
    virtual void ReadLocations(TargetRead read) {
        if (gathering_) return gathering_->Add(std::move(read));
        auto reads = std::make_shared<RefreshReads>();
        reads->Add(std::move(read));
        ReadTogether(std::move(reads));
    }
    // The windows refreshed while one lives (the outermost one, when they
    // nest) read the target in one piece of work and share what it read.
    class RefreshScope {
    public:
        explicit RefreshScope(DebugListHost& host) : host_(host) {
            if (host_.scopes_++ == 0) host_.gathering_ = std::make_shared<RefreshReads>();
        }
        ~RefreshScope() {
            if (--host_.scopes_ != 0) return;
            std::shared_ptr<RefreshReads> reads = std::move(host_.gathering_);
            host_.gathering_.reset();
            if (reads && !reads->empty()) host_.ReadTogether(std::move(reads));
        }
        RefreshScope(const RefreshScope&) = delete;
        RefreshScope& operator=(const RefreshScope&) = delete;

    private:
        DebugListHost& host_;
    };
    virtual CIceDebugger& debugger() = 0;
    virtual CProject& project() = 0;
    // The "Settings"/"BkColor" colour word.
    virtual uint32_t backgroundColor() const = 0;
    // Outlives the windows: they write their column widths there as they go.
    virtual ProfileStore& profile() = 0;
    // The frame's refresh by mask, handled before it returns.
    virtual void RefreshViews(unsigned mask, intptr_t lparam) = 0;
    // Refills the SFR window from register group 0 of the device.
    virtual void ReloadSfrWindow() = 0;

private:
    void ReadTogether(std::shared_ptr<RefreshReads> reads) {
        ReadTarget([reads](CIceDebugger& engine) { reads->Read(engine); }, [reads] { reads->Show(); });
    }
    std::shared_ptr<RefreshReads> gathering_;
    int scopes_ = 0;
};

// What the memory pages and the disassembly window need of the frame besides.
class DebugViewHost : public DebugListHost {
public:
    // The EEPROM image the EEPROM page shows.
    virtual const std::vector<uint8_t>& eepromImage() const = 0;
    // One of the frame's commands, as if chosen from its menu.
    virtual void RunCommand(unsigned id) = 0;
    // A double click on the disassembly row of `address`.
    virtual void DisassemblyDoubleClick(uint32_t address, bool inMargin) = 0;
};

// Refresh mask bits the windows send (the frame's own numbers).
inline constexpr unsigned kListRefreshSfr = 0x2;
inline constexpr unsigned kListRefreshMemory = 0x1;
inline constexpr unsigned kListRefreshWatch = 0x100;
inline constexpr unsigned kListRefreshValues = kListRefreshWatch | kListRefreshSfr | kListRefreshMemory;   // 0x103

}  // namespace quenlor::ide
