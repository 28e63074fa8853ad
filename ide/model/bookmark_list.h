#pragma once
// The frame's bookmarks across all source files: appended in the order they
// are set, with a current position that "next" and "previous" move round the
// list and that a removal of the current bookmark moves back by one.
#include <cstddef>
#include <list>
#include <string>
#include <vector>

namespace quenlor::ide {

struct Bookmark {
    int line = 0;       // 0-based
    std::string path;   // the document's path as the document keeps it

    bool operator==(const Bookmark&) const = default;
};

class BookmarkList {
public:
    BookmarkList() = default;
    // The current position points into this list's own nodes.
    BookmarkList(const BookmarkList&) = delete;
    BookmarkList& operator=(const BookmarkList&) = delete;

    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }
    // The current bookmark; null while the list is empty.
    const Bookmark* current() const { return current_ == items_.end() ? nullptr : &*current_; }
    const Bookmark* first() const { return items_.empty() ? nullptr : &items_.front(); }
    std::vector<Bookmark> items() const { return {items_.begin(), items_.end()}; }

    // Removes the bookmark of that line and path (compared case-sensitively)
    // when there is one and returns false; else appends it as the current one
    // and returns true.
    bool Toggle(int line, const std::string& path);
    // The current position moves to the following bookmark (after the last:
    // the first) or the preceding one (before the first: the last); null
    // while the list is empty.
    const Bookmark* Next();
    const Bookmark* Previous();
    void RemoveFirst();
    // Every bookmark of the path.
    void RemoveFile(const std::string& path);

private:
    using Iterator = std::list<Bookmark>::iterator;
    void Remove(Iterator it);

    std::list<Bookmark> items_;
    // end() stands for the list's head: no current bookmark.
    Iterator current_ = items_.end();
};

}  // namespace quenlor::ide
