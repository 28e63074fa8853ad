#pragma once
// The programmer hardware in use: the "LINK" probe or the "TQ" programmer.
#include <cstdint>
#include <string>

#include "protocol/corvix_protocol.h"

namespace quenlor {

class ProfileStore;

inline constexpr uint16_t kLinkVendorId = corvix::protocol::kLinkVendorId;
inline constexpr uint16_t kTqVendorId = corvix::protocol::kTqVendorId;
inline constexpr uint16_t kProgrammerProductId = corvix::protocol::kProductId;

struct DeviceSelection {
    std::string name = "LINK";
    int index = 0;

    DeviceSelection() = default;
    // Profile Settings/Device (default 0): 0 is "LINK", anything else "TQ".
    explicit DeviceSelection(const ProfileStore& profile);
    static DeviceSelection fromIndex(int index);

    // The USB vendor id of the name ("TQ" or "LINK", exact case); 0 for any other name.
    uint16_t vendorId() const;
    // The name contains "LINK" (the LINK flag the settings sheets are given).
    bool IsLink() const;
};

}  // namespace quenlor
