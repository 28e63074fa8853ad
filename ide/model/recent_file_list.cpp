/*
 * Holds up to size_ paths, newest first, and mirrors them to one profile section. ReadList loads
 * the numbered keys, Add and Remove change only the vector, and nothing reaches the profile until
 * WriteList rewrites the section.
 */
#include "ide/model/recent_file_list.h"

#include <algorithm>

#include "platform/profile_store.h"

namespace quenlor::ide {

RecentFileList::RecentFileList(std::string section, std::string entryPrefix, int size)
    : section_(std::move(section)), prefix_(std::move(entryPrefix)), size_(std::max(size, 1)) {}

void RecentFileList::ReadList(const ProfileStore& profile) {
    entries_.clear();
    for (int i = 1; i <= size_; ++i) {
        const std::string path = profile.getString(section_, prefix_ + std::to_string(i));
        // Empty keys and repeated paths are skipped. The comparison keeps letter case, so "A.c"
        // and "a.c" both stay.
        if (!path.empty() && std::find(entries_.begin(), entries_.end(), path) == entries_.end())
            entries_.push_back(path);
    }
}

void RecentFileList::WriteList(ProfileStore& profile) const {
    // Deleting first drops keys past the new count. For example, five stored entries saved now as
    // three leave no key 4 or 5 behind.
    profile.deleteSection(section_);
    for (size_t i = 0; i < entries_.size(); ++i)
        profile.writeString(section_, prefix_ + std::to_string(i + 1), entries_[i]);
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
    entries_.insert(entries_.begin(), path);
    if (entries_.size() > static_cast<size_t>(size_)) entries_.resize(size_);
}

void RecentFileList::Remove(int index) {
    if (index >= 0 && index < static_cast<int>(entries_.size())) entries_.erase(entries_.begin() + index);
}

}  // namespace quenlor::ide
