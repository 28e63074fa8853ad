#pragma once
// Everything an ARM or RISC-V project holds, as the burner keeps it: what a
// saved project must open again to.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "programmer/burners/arm/rsicv_burner.h"

namespace quenlor {

struct ArmProjectSnapshot {
    using Bytes = std::vector<uint8_t>;
    Bytes header, config, option, deviceInfo, stamps, counts, info, code, loader;
    bool operator==(const ArmProjectSnapshot&) const = default;

    static Bytes bytesOf(const void* record, size_t length) {
        const auto* p = static_cast<const uint8_t*>(record);
        return Bytes(p, p + length);
    }

    static ArmProjectSnapshot of(CArmBurner& b) {
        ArmProjectSnapshot s{Bytes(b.ProjectHeader().begin(), b.ProjectHeader().end()),
                             bytesOf(&b.Config(), sizeof(ArmChipConfig)),
                             Bytes(b.OptionData().begin(), b.OptionData().end()),
                             bytesOf(&b.DeviceInfo(), kArmProjectDeviceInfoCopied),
                             Bytes(b.LimitArea().stamps.begin(), b.LimitArea().stamps.end()),
                             Bytes(b.LimitArea().counts.begin(), b.LimitArea().counts.end()),
                             Bytes(b.ProgrammerInfo().begin(), b.ProgrammerInfo().end()),
                             b.CodeImage(),
                             {}};
        if (auto* r = dynamic_cast<CRsicvBurner*>(&b))
            s.loader = r->LoaderArea();
        else  // the device-information checksum is the checksum pass's, not the file's
            s.deviceInfo = bytesOf(&b.DeviceInfo(), offsetof(ArmDeviceInfo, geometryCrc));
        return s;
    }
};

}  // namespace quenlor
