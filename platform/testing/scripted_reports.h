#pragma once
// Reports that a fuzzer's input plays for a device: each read takes one
// control byte (0: nothing in time, 1: the device is gone, else a report of
// the next byte's length, modulo 65, from the input). Nothing left reads as
// nothing in time.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quenlor {

class ScriptedReports {
public:
    enum : int { kNothing = 0, kGone = -1 };

    ScriptedReports(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The report's size, kNothing or kGone.
    int next(uint8_t* buffer, size_t size) {
        if (at_ >= size_) return kNothing;
        const uint8_t control = data_[at_++];
        if (control == 0) return kNothing;
        if (control == 1) return kGone;
        const size_t length = at_ < size_ ? data_[at_++] % 65 : 0;
        const size_t n = std::min({length, size, size_ - at_});
        std::copy_n(data_ + at_, n, buffer);
        at_ += n;
        return static_cast<int>(n);
    }
    bool exhausted() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace quenlor
