#pragma once
// Tests run as root on CI, where mode bits alone stop nothing: for one scope
// this thread gives up the capabilities that override file permissions, so
// an unreadable or unwritable folder behaves as it would for a user.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace guitest {

class ScopedNoFileOverride {
public:
    ScopedNoFileOverride() {
        saved_ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
        if (!saved_ok_) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        __user_cap_header_struct header = header_;
        ::syscall(SYS_capset, &header, reduced);
    }
    ~ScopedNoFileOverride() {
        if (saved_ok_) ::syscall(SYS_capset, &header_, saved_);
    }
    ScopedNoFileOverride(const ScopedNoFileOverride&) = delete;
    ScopedNoFileOverride& operator=(const ScopedNoFileOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool saved_ok_ = false;
};

}  // namespace guitest
