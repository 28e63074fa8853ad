#pragma once
// What the source documents and views need of the main frame, the project
// and the debugger. The main frame implements it; tests use a fake.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ide/model/debug_records.h"
#include "ide/editor/editor_rules.h"

namespace quenlor::ide {

class CIDEDoc;
class CIDEView;
class CChildFrame;

enum class ReloadAnswer { Yes, All, Cancel };

struct NewFileChoice {
    std::string path;
    bool addToProject = false;
};

// Shared by every child frame: keeps a second frame from asking while one
// question about a file is on screen.
enum FileWatchState : int { kFileWatchIdle = 0, kFileWatchReloadAsked = 1, kFileWatchMissingShown = 2 };

// Run states of the debugger as the editor sees them.
enum EditorRunState : int { kRunEdit = 0, kRunHalted = 1, kRunAnimate = 2, kRunRunning = 3 };

class IdeDocumentHost {
public:
    virtual ~IdeDocumentHost() = default;

    // Project. A file index of -1: no project open or the file is not in it.
    virtual int projectFileIndex(const std::string& path) const = 0;
    virtual std::string projectFolder() const = 0;
    // Removes and returns the stored breakpoints of one file (records made
    // here carry origin 1).
    virtual std::vector<BreakpointInfo> takeBreakpoints(int fileIndex) = 0;
    virtual void addBreakpoints(const std::vector<BreakpointInfo>& records) = 0;
    virtual void setProjectChanged() = 0;
    // Adds a new file to the project and its trees; false when refused.
    virtual bool addFileToProject(const std::string& path) = 0;
    // The device's ASMINSTRUCT value (instruction table of the colouring).
    virtual int asmInstructVariant() const = 0;

    // Frame and application.
    virtual int runState() const = 0;
    virtual void toggleBreakpointAtLine(CIDEView& view, int line) = 0;
    // Relabel the document's file tab and refresh the frame titles.
    virtual void documentTitleChanged(CIDEDoc& doc) = 0;
    virtual void addFileTab(CChildFrame& frame) = 0;
    virtual void deleteFileTab(CChildFrame& frame) = 0;
    virtual void removeBookmarks(const std::string& path) = 0;
    // Reload every open document changed outside (see reloadChangedDocuments).
    virtual void reloadModifiedDocuments() = 0;
    virtual ReloadAnswer askReload(const std::string& path) = 0;
    virtual std::optional<NewFileChoice> askNewFile() = 0;
    virtual void openDocumentFile(const std::string& path) = 0;
    virtual std::string installFolder() const = 0;
    virtual int& fileWatchState() = 0;

    // Debugger.
    virtual const SymbolInfo* findSymbol(const std::string& name) = 0;
    virtual uint32_t ramStart() const = 0;
    // `count` bytes of the target's data memory from `address`, read where the
    // emulator is talked to: `done` gets them later on this thread, a byte
    // whose read failed as 0. `done` never runs when the target cannot be read.
    virtual void readDataBytes(uint32_t address, uint32_t count,
                               std::function<void(std::vector<uint8_t> bytes)> done) = 0;
};

}  // namespace quenlor::ide
