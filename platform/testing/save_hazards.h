#pragma once
// The ways a save can meet a hostile disk, made without privileges, for
// tables that check every saver refuses and loses nothing:
//   ReadOnlyFolder  the target's folder has no write permission;
//   FullDisk        the file-size limit stops every write past a few bytes,
//                   as a full disk would (SIGXFSZ is ignored, as the
//                   programs do, so the write fails with EFBIG);
//   UnreadableFile  the target exists with no permissions at all.
// A hazard holds for its scope; setting it up needs no root, and the first
// and last ones mean nothing to root (skipWhy() says so).
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace quenlor {

enum class SaveHazard { ReadOnlyFolder, FullDisk, UnreadableFile };

inline const char* hazardName(SaveHazard h) {
    switch (h) {
    case SaveHazard::ReadOnlyFolder: return "read-only folder";
    case SaveHazard::FullDisk: return "full disk";
    case SaveHazard::UnreadableFile: return "unreadable file";
    }
    return "?";
}

inline constexpr SaveHazard kSaveHazards[] = {SaveHazard::ReadOnlyFolder, SaveHazard::FullDisk,
                                               SaveHazard::UnreadableFile};

class ScopedSaveHazard {
public:
    // `target` must exist (with its old bytes) before the hazard is set.
    ScopedSaveHazard(SaveHazard hazard, std::string target) : hazard_(hazard), target_(std::move(target)) {
        folder_ = std::filesystem::path(target_).parent_path().string();
        switch (hazard_) {
        case SaveHazard::ReadOnlyFolder:
            ::chmod(folder_.c_str(), 0500);
            break;
        case SaveHazard::FullDisk:
            ignoreFileSizeLimitSignal();
            ::getrlimit(RLIMIT_FSIZE, &old_);
            {
                rlimit small = old_;
                small.rlim_cur = 4;
                ::setrlimit(RLIMIT_FSIZE, &small);
            }
            break;
        case SaveHazard::UnreadableFile:
            ::chmod(target_.c_str(), 0);
            break;
        }
    }
    ~ScopedSaveHazard() {
        switch (hazard_) {
        case SaveHazard::ReadOnlyFolder: ::chmod(folder_.c_str(), 0700); break;
        case SaveHazard::FullDisk: ::setrlimit(RLIMIT_FSIZE, &old_); break;
        case SaveHazard::UnreadableFile: ::chmod(target_.c_str(), 0600); break;
        }
    }
    ScopedSaveHazard(const ScopedSaveHazard&) = delete;
    ScopedSaveHazard& operator=(const ScopedSaveHazard&) = delete;

    // Empty when the hazard is real for this process.
    static std::string skipWhy(SaveHazard hazard) {
        if (hazard != SaveHazard::FullDisk && ::geteuid() == 0) return "permissions do not stop root";
        return {};
    }

private:
    SaveHazard hazard_;
    std::string target_;
    std::string folder_;
    rlimit old_{};
};

// Names in `folder` other than `keep`: a save that failed must leave none.
inline std::vector<std::string> strayFiles(const std::string& folder, const std::vector<std::string>& keep) {
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        bool kept = false;
        for (const auto& k : keep) kept = kept || k == name;
        if (!kept) stray.push_back(name);
    }
    return stray;
}

}  // namespace quenlor
