/*
 * Gives editor tests an IdeDocumentHost whose queries return public fields and whose calls are
 * counted or appended to vectors, plus helpers that build SymbolInfo values and compare breakpoint
 * records. Breakpoints move between host and documents through takeBreakpoints, which removes a
 * file's records, and addBreakpoints, which appends them. Memory reads are only queued;
 * answerReads completes them later from the memory map. This lets tests check what a view does
 * while a read is outstanding.
 */
#pragma once
// Stand-in for the main frame and project in editor tests: answers from
// fields and records what the editor asked for.
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "ide/editor/ide_document_host.h"

namespace quenlor::ide {

// Copies at most as many element sizes as SymbolInfo holds; extra ones are dropped, and slots not
// given keep whatever SymbolInfo's own initialisation left there.
inline SymbolInfo tipSymbol(uint8_t memoryClass, uint32_t address, uint32_t size = 0,
                            std::vector<uint32_t> elementSizes = {}) {
    SymbolInfo s;
    s.memoryClass = memoryClass;
    s.address = address;
    s.size = size;
    for (size_t i = 0; i < elementSizes.size() && i < s.elementSizes.size(); ++i) s.elementSizes[i] = elementSizes[i];
    return s;
}

// Breakpoint records compared field by field in tests.
inline auto fields(const BreakpointInfo& b) { return std::tuple(b.line, b.fileIndex, b.flags, b.origin); }
// Maps each record to a tuple, so record lists compare by these four fields in order and print
// readably on failure.
inline std::vector<std::tuple<int32_t, int32_t, uint32_t, uint32_t>> fields(const std::vector<BreakpointInfo>& v) {
    std::vector<std::tuple<int32_t, int32_t, uint32_t, uint32_t>> out;
    for (const auto& b : v) out.push_back(fields(b));
    return out;
}

class FakeDocumentHost : public IdeDocumentHost {
public:
    // Paths not in the map are outside the project and get -1.
    std::map<std::string, int> fileIndex;
    std::string folder;
    std::vector<BreakpointInfo> breakpoints;
    int projectChanged = 0;
    std::vector<std::string> addedFiles;
    int variant = 0;
    // Starts in edit mode; tests switch it to running or halted to gate breakpoint toggling and
    // symbol tips.
    int state = kRunEdit;
    std::vector<int> toggledLines;
    int titleChanges = 0;
    int tabsAdded = 0, tabsDeleted = 0;
    std::vector<std::string> bookmarksRemoved;
    int reloadAllCalls = 0;
    // Consumed front first, one per question; once empty, every question is answered Cancel.
    std::vector<ReloadAnswer> reloadAnswers;
    std::vector<std::string> reloadAsked;
    std::optional<NewFileChoice> newFile;
    std::vector<std::string> opened;
    std::string install;
    // Handed out by reference through fileWatchState, so the editor changes it in place and tests
    // can set or read it directly.
    int watchState = 0;
    std::map<std::string, SymbolInfo> symbols;
    uint32_t ram = 0;
    std::map<uint32_t, uint8_t> memory;
    std::vector<uint32_t> reads;
    struct PendingRead {
        uint32_t address;
        uint32_t count;
        std::function<void(std::vector<uint8_t>)> done;
    };
    // Reads still waiting for answerReads; their callbacks have not run yet.
    std::vector<PendingRead> pendingReads;

    int projectFileIndex(const std::string& path) const override {
        auto it = fileIndex.find(path);
        return it == fileIndex.end() ? -1 : it->second;
    }
    std::string projectFolder() const override { return folder; }
    // Records for index are returned and removed, and all others stay in their order; an index
    // with no records returns an empty list.
    std::vector<BreakpointInfo> takeBreakpoints(int index) override {
        std::vector<BreakpointInfo> taken, kept;
        for (const auto& r : breakpoints) (r.fileIndex == index ? taken : kept).push_back(r);
        breakpoints = kept;
        return taken;
    }
    // Appends without merging, so a record handed over twice appears twice.
    void addBreakpoints(const std::vector<BreakpointInfo>& r) override {
        breakpoints.insert(breakpoints.end(), r.begin(), r.end());
    }
    void setProjectChanged() override { ++projectChanged; }
    bool addFileToProject(const std::string& path) override {
        addedFiles.push_back(path);
        return true;
    }
    int asmInstructVariant() const override { return variant; }
    int runState() const override { return state; }
    void toggleBreakpointAtLine(CIDEView&, int line) override { toggledLines.push_back(line); }
    void documentTitleChanged(CIDEDoc&) override { ++titleChanges; }
    void addFileTab(CChildFrame&) override { ++tabsAdded; }
    void deleteFileTab(CChildFrame&) override { ++tabsDeleted; }
    void removeBookmarks(const std::string& path) override { bookmarksRemoved.push_back(path); }
    void reloadModifiedDocuments() override { ++reloadAllCalls; }
    // Every question is logged, even when the queue of answers is empty.
    ReloadAnswer askReload(const std::string& path) override {
        reloadAsked.push_back(path);
        if (reloadAnswers.empty()) return ReloadAnswer::Cancel;
        const ReloadAnswer a = reloadAnswers.front();
        reloadAnswers.erase(reloadAnswers.begin());
        return a;
    }
    std::optional<NewFileChoice> askNewFile() override { return newFile; }
    void openDocumentFile(const std::string& path) override { opened.push_back(path); }
    std::string installFolder() const override { return install; }
    int& fileWatchState() override { return watchState; }
    // The pointer points into the map and stays valid until that entry is erased.
    const SymbolInfo* findSymbol(const std::string& name) override {
        auto it = symbols.find(name);
        return it == symbols.end() ? nullptr : &it->second;
    }
    uint32_t ramStart() const override { return ram; }
    // Reads are answered when the test says so, as the session's worker does later.
    void readDataBytes(uint32_t address, uint32_t count, std::function<void(std::vector<uint8_t>)> done) override {
        reads.push_back(address);
        pendingReads.push_back({address, count, std::move(done)});
    }
    // Answers every read asked for so far from `memory`; a location not in it fails (0).
    void answerReads() {
        // exchange empties the queue before any callback runs, so a callback that asks for a new
        // read queues it for the next answerReads instead of this loop.
        for (PendingRead& r : std::exchange(pendingReads, {})) {
            // Bytes start at 0, so any address missing from memory answers 0, as a failed read
            // would.
            std::vector<uint8_t> bytes(r.count, 0);
            for (uint32_t i = 0; i < r.count; ++i)
                if (auto it = memory.find(r.address + i); it != memory.end()) bytes[i] = it->second;
            r.done(std::move(bytes));
        }
    }
};

}  // namespace quenlor::ide
