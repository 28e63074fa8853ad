/*
 * Keeps the bookmarks in a std::list, whose iterators stay valid while other nodes are inserted or
 * erased, so current_ can keep pointing at a node across edits. Toggle appends a bookmark and
 * makes it current, Next and Previous walk round the list, and every removal goes through Remove,
 * which moves the current position first.
 */
#include "ide/model/bookmark_list.h"

#include <algorithm>

namespace quenlor::ide {

bool BookmarkList::Toggle(int line, const std::string& path) {
    const auto it = std::find(items_.begin(), items_.end(), Bookmark{line, path});
    if (it != items_.end()) {
        Remove(it);
        return false;
    }
    current_ = items_.insert(items_.end(), Bookmark{line, path});
    return true;
}

const Bookmark* BookmarkList::Next() {
    if (items_.empty()) return nullptr;
    // With A, B, C and C current, the step reaches end() and wraps round to A.
    if (current_ != items_.end()) ++current_;
    if (current_ == items_.end()) current_ = items_.begin();
    return &*current_;
}

const Bookmark* BookmarkList::Previous() {
    if (items_.empty()) return nullptr;
    if (current_ == items_.begin() || current_ == items_.end()) current_ = std::prev(items_.end());
    else --current_;
    return &*current_;
}

void BookmarkList::RemoveFirst() {
    if (!items_.empty()) Remove(items_.begin());
}

void BookmarkList::RemoveFile(const std::string& path) {
    for (auto it = items_.begin(); it != items_.end();) {
        // Taken before Remove erases the node that it points to.
        const auto next = std::next(it);
        if (it->path == path) Remove(it);
        it = next;
    }
}

void BookmarkList::Remove(Iterator it) {
    if (it == current_) {
        // The current position goes back by one first, from the first to the
        // last; the head when nothing is left.
        current_ = it == items_.begin() ? std::prev(items_.end()) : std::prev(it);
        if (current_ == it) current_ = items_.end();
    }
    items_.erase(it);
}

}  // namespace quenlor::ide
