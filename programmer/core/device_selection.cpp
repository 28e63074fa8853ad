/*
 * Turns the profile's Settings/Device index into a programmer name and maps that name to a USB
 * vendor id.
 */
#include "programmer/core/device_selection.h"

#include "platform/profile_store.h"

namespace quenlor {

DeviceSelection::DeviceSelection(const ProfileStore& profile)
    : DeviceSelection(fromIndex(profile.getInt("Settings", "Device", 0))) {}

DeviceSelection DeviceSelection::fromIndex(int index) {
    DeviceSelection s;
    s.index = index;
    s.name = index == 0 ? "LINK" : "TQ";
    return s;
}

uint16_t DeviceSelection::vendorId() const {
    if (name == "TQ") return kTqVendorId;
    if (name == "LINK") return kLinkVendorId;
    return 0;
}

// A substring test, unlike vendorId's exact match, so a name such as "XLINK" counts as LINK.
bool DeviceSelection::IsLink() const { return name.find("LINK") != std::string::npos; }

}  // namespace quenlor
