#pragma once
// What the project and device model need of the IDE around them: message
// boxes, the open documents, the watch pages and the recent-project list. The
// main frame implements it; tests use a recording host. Every operation has a
// harmless default so a host overrides only what it serves.
#include <string>
#include <vector>

#include "ide/model/debug_records.h"

namespace quenlor::ide {

enum class MessageIcon { None, Information, Warning, Error };

// A child window's placement as the project file keeps it.
struct WindowPlacement {
    int showCommand = 5;   // 1 normal, 2 minimised, 3 maximised, 5 shown as before
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// An open editor window as recorded at close: state 3 maximised, 2 minimised,
// else 1, and its normal-position rectangle.
struct OpenWindowInfo {
    std::string path;
    int state = 1;
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

class ModelHost {
public:
    virtual ~ModelHost() = default;

    virtual void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
        (void)text, (void)caption, (void)icon;
    }
    virtual void addRecentProject(const std::string& path) { (void)path; }

    // Saves modified documents, asking the user; false when the user cancelled.
    virtual bool saveModifiedDocuments() { return true; }
    // Editor windows from the active one down the window order.
    virtual std::vector<OpenWindowInfo> openWindows() { return {}; }
    // Closes every document without asking; each hands its breakpoint lines
    // back to the project (CProject::AddBreakpoint).
    virtual void closeAllDocuments() {}
    // Opens a file in an editor and gives its window the placement.
    virtual bool openDocument(const std::string& path, const WindowPlacement& placement) {
        (void)path, (void)placement;
        return false;
    }

    // The debugger's three watch lists; null when there are none.
    virtual WatchLists* watchLists() { return nullptr; }
    // Frees the entries of watch page n and empties its window.
    virtual void clearWatchPage(int page) { (void)page; }
};

}  // namespace quenlor::ide
