#pragma once
// A most-recently-used list of file paths kept in the profile as
// "<section>"/"<prefix><n>" (n from 1), newest first.
#include <string>
#include <vector>

namespace quenlor {
class ProfileStore;
}

namespace quenlor::ide {

class RecentFileList {
public:
    RecentFileList(std::string section, std::string entryPrefix, int size);

    void ReadList(const ProfileStore& profile);
    // Replaces the section with the current entries.
    void WriteList(ProfileStore& profile) const;
    // Puts the path first; an equal entry further down is dropped.
    void Add(const std::string& path);
    void Remove(int index);

    const std::vector<std::string>& entries() const { return entries_; }
    int size() const { return size_; }

private:
    std::string section_;
    std::string prefix_;
    int size_;
    std::vector<std::string> entries_;
};

}  // namespace quenlor::ide
