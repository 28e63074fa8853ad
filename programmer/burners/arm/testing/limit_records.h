#pragma once
// The programmer's limit records through the ARM and RISC-V download
// matrices: a programmer holding other files' records in both areas, a
// limited project new to it, and the road's check that every failed
// download leaves the records as the put-back rule gives them. The burner is
// watched through its own put-back (how long, how many series) and can be
// given two faults of the program to show that the check catches them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/limits/programmer_limit_area.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/testing/fault_matrix.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor::limit_records {

using Bytes = std::vector<uint8_t>;

// The stated bound of a put-back and its series (arm_download.cpp).
inline constexpr std::chrono::seconds kPutBackBound{240};
inline constexpr int kSeries = 2;

// The project: limited to 5 downloads, a stamp the programmer has not seen.
inline constexpr uint8_t kLimit = 5;
inline constexpr uint32_t kStamp = 0x6512A0C4;

// Both areas as the programmer holds them, counts first.
inline Bytes areaOf(sim::SimulatedProgrammer& programmer) {
    return fault_matrix::bytesOf(programmer.projectMemory(), kLimitCountAddress,
                                 kLimitCountAreaSize + kLimitStampAreaSize);
}

inline void putLe32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Four files' records, the next-entry offset at the fourth, and remains of
// an older file past it, in both areas.
inline Bytes recordsAsRead() {
    Bytes area(kLimitCountAreaSize + kLimitStampAreaSize, 0xFF);
    uint8_t* counts = area.data();
    const size_t stamps = kLimitCountAreaSize;
    putLe32(area, stamps, 16);
    const uint32_t files[] = {0x5A000001, 0x5A0000F2, 0x6100A003, 0x61FF0004};
    const uint8_t left[] = {3, 7, 0, 1};
    for (size_t entry = 1; entry <= 4; ++entry) {
        putLe32(area, stamps + entry * 4, files[entry - 1]);
        counts[entry] = left[entry - 1];
    }
    putLe32(area, stamps + 9 * 4, 0x12345678);
    counts[9] = 2;
    counts[1000] = 0x42;
    putLe32(area, stamps + 4092, 0x0BADF00D);
    return area;
}

// The same, charged with this download: the project takes entry 5 with its
// limit less this download.
inline Bytes recordsCharged() {
    Bytes area = recordsAsRead();
    putLe32(area, kLimitCountAreaSize, 20);
    putLe32(area, kLimitCountAreaSize + 20, kStamp);
    area[5] = kLimit - 1;
    return area;
}

inline void plantRecords(sim::SimulatedProgrammer& programmer) {
    programmer.projectMemory().write(kLimitCountAddress, recordsAsRead());
}

inline void limitProject(CArmBurner& burner) {
    burner.Config().downloadLimit = kLimit;
    burner.ProjectHeader()[0] = kLimit;
    for (int i = 0; i < 4; ++i) burner.ProjectHeader()[1 + i] = static_cast<uint8_t>(kStamp >> (8 * i));
}

// Faults of the program the check must catch.
enum class Plant {
    None,
    NoPutBack,   // a failed download leaves the area as the failure left it
    StampsOnly,  // the put-back writes the stamps and drops the counts
};

// How one put-back went.
struct PutBackSeen {
    LimitCopy copy;
    std::chrono::milliseconds took;
    int series;
};

// A burner of the family whose put-backs are watched, and planted with.
template <typename Base>
class WatchedBurner final : public Base {
public:
    using Base::Base;

    Plant plant = Plant::None;
    // This run's put-backs; the road's start empties it.
    std::vector<PutBackSeen> putBacks;

    void PutLimitAreaBack(LimitCopy copy) override {
        if (plant == Plant::NoPutBack) return;
        const auto start = processClock().monotonic();
        series_ = 0;
        inPutBack_ = true;
        Base::PutLimitAreaBack(copy);
        inPutBack_ = false;
        putBacks.push_back(
            {copy, std::chrono::duration_cast<std::chrono::milliseconds>(processClock().monotonic() - start), series_});
    }

protected:
    std::unique_ptr<ProgrammerMemoryLink> LimitMemory() override {
        return std::make_unique<Watch>(Base::LimitMemory(), *this);
    }

private:
    // Counts the series (each starts at the count area) and drops the count
    // writes for the stamps-only plant.
    class Watch final : public ProgrammerMemoryLink {
    public:
        Watch(std::unique_ptr<ProgrammerMemoryLink> inner, WatchedBurner& owner)
            : inner_(std::move(inner)), owner_(owner) {}
        bool read(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) override {
            return inner_->read(address, buffer, length, timeoutMs);
        }
        bool write(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) override {
            if (owner_.inPutBack_) {
                if (address == kLimitCountAddress) ++owner_.series_;
                if (owner_.plant == Plant::StampsOnly && address < kLimitStampAddress) return true;
            }
            return inner_->write(address, data, length, timeoutMs);
        }

    private:
        std::unique_ptr<ProgrammerMemoryLink> inner_;
        WatchedBurner& owner_;
    };

    bool inPutBack_ = false;
    int series_ = 0;
};

// Whether the programmer took the download's erase in a run (a refused
// report never reaches it).
class EraseSeen final : public sim::CommandHandler {
public:
    explicit EraseSeen(std::function<bool(const sim::Message&)> isErase) : isErase_(std::move(isErase)) {}
    bool handle(sim::SimulatedProgrammer&, const sim::Message& message, std::vector<std::vector<uint8_t>>&) override {
        if (isErase_(message)) seen = true;
        return false;
    }
    std::atomic<bool> seen{false};

private:
    std::function<bool(const sim::Message&)> isErase_;
};

// The first byte at which two copies of the areas differ, named.
inline std::string firstDifference(const Bytes& want, const Bytes& got) {
    const auto diff = std::mismatch(want.begin(), want.end(), got.begin());
    if (diff.first == want.end()) return {};
    const auto at = static_cast<size_t>(diff.first - want.begin());
    const uint32_t address = static_cast<uint32_t>(kLimitCountAddress + at);
    char text[96];
    std::snprintf(text, sizeof text, "0x%05X (%s) holds 0x%02X, not 0x%02X", address,
                  at < kLimitCountAreaSize ? "counts" : "stamps", unsigned{*diff.second}, unsigned{*diff.first});
    return text;
}

// Whether a log line is the limit area's own failure (write, read or verify).
inline bool isAreaLine(const std::string& line) {
    for (const TextPair& t : {kArmLimitRules.writeFailed, kArmLimitRules.readFailed, kArmLimitRules.verifyFailed}) {
        const std::string format = t.english;
        if (line.starts_with(format.substr(0, format.find("0x")))) return true;
    }
    return false;
}

// The download's records after a run: a clean run leaves them charged and
// puts nothing back. A failed run leaves them as read when it failed before
// or at the erase, charged after; puts them back at most once, in its bound
// and series; and gives the area's failure line at most once, and, after a
// failed erase, only where they are not back (the programmer pulled, or too
// slow for the read-backs), right after the erase's line and its cause.
template <typename Burner>
std::string check(const fault_matrix::RunFacts& run, sim::SimulatedProgrammer& programmer, Burner& burner,
                  bool eraseSent) {
    if (run.operation.code != fault_matrix::kDownload) return {};
    const Bytes area = areaOf(programmer);
    const std::vector<std::string>& lines = run.lines;
    const std::string eraseLine = programmerText(IDS_ERASE_FLASH_FAILED, 1033);
    const auto erased = std::find(lines.begin(), lines.end(), eraseLine);
    const auto areaLines = std::count_if(lines.begin(), lines.end(), isAreaLine);
    if (!run.trouble) {
        if (!burner.putBacks.empty()) return "the clean download put the limit area back";
        const std::string diff = firstDifference(recordsCharged(), area);
        return diff.empty() ? std::string() : "the clean download left the limit area wrong: " + diff;
    }
    if (run.ok) return {};
    if (burner.putBacks.size() > 1) return "the limit area was put back more than once";
    if (!burner.putBacks.empty()) {
        const PutBackSeen& seen = burner.putBacks.front();
        if (seen.took > kPutBackBound)
            return "putting the limit area back took " + std::to_string(seen.took.count()) + " ms";
        const int most = seen.copy == LimitCopy::AsRead ? kSeries : kSeries - 1;
        if (seen.series > most) return "the limit area was put back in " + std::to_string(seen.series) + " series";
    }
    if (areaLines > 1) return "the limit area's failure is told more than once";
    const bool failedAtErase = erased != lines.end();
    if (programmer.plugged()) {
        const bool asRead = !eraseSent || failedAtErase;
        const std::string diff = firstDifference(asRead ? recordsAsRead() : recordsCharged(), area);
        if (!diff.empty())
            return std::string("the limit area is not left ") + (asRead ? "as read" : "charged") + ": " + diff;
        // A programmer answering every read late cannot show the area back.
        if (failedAtErase && areaLines && *run.trouble != fault_matrix::Trouble::Latency)
            return "the limit area is back, yet its failure is told";
    }
    if (failedAtErase && (areaLines || !programmer.plugged())) {
        const auto at = static_cast<size_t>(erased - lines.begin());
        if (areaLines != 1 || at + 2 >= lines.size() || !fault_matrix::cause::all().count(lines[at + 1]) ||
            !isAreaLine(lines[at + 2]))
            return "after the failed erase the limit area's failure is not told once, right after the erase's line "
                   "and its cause";
    }
    return {};
}

// The requests a share of a download's walk takes: every `shares`-th of
// those from the programmer's erase to the information block's last write.
inline auto walkShare(std::function<bool(const sim::Message&)> isErase,
                      std::function<bool(const sim::Message&)> isInformation, int share, int shares) {
    return [=](const std::vector<sim::Message>& sent) {
        const auto erase = std::find_if(sent.begin(), sent.end(), isErase);
        const auto info = std::find_if(sent.rbegin(), sent.rend(), isInformation);
        EXPECT_TRUE(erase != sent.end() && info != sent.rend());
        const auto first = static_cast<size_t>(erase - sent.begin());
        const size_t span = sent.size() - static_cast<size_t>(info - sent.rbegin()) - first;
        std::set<size_t> walk;
        for (size_t i = static_cast<size_t>(share); i < span; i += static_cast<size_t>(shares)) walk.insert(first + i);
        return walk;
    };
}

// Whether the matrix, driven over a road with a plant, fails it for the
// limit area.
inline bool catchesPlant(fault_matrix::FaultMatrix& matrix, fault_matrix::Road& road) {
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        matrix.drive(road);
    }
    for (int i = 0; i < failures.size(); ++i)
        if (std::string(failures.GetTestPartResult(i).message()).find("limit area") != std::string::npos) return true;
    return false;
}

inline std::string plantName(const ::testing::TestParamInfo<Plant>& info) {
    return info.param == Plant::NoPutBack ? "NoPutBack" : "StampsOnly";
}

}  // namespace quenlor::limit_records
