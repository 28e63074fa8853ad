#pragma once
// The option plug-in's call: it shows its own option dialog for the chip of
// the device file and, on a non-zero result, leaves in the block the count
// and the values to keep.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct OptionWordBlock {
    uint16_t count;   // at most 8
    struct Word {
        uint16_t address;
        uint16_t value;
    } words[8];       // entries beyond the count are zero
    uint16_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(OptionWordBlock) == 36);
static_assert(offsetof(OptionWordBlock, words) == 2);
static_assert(offsetof(OptionWordBlock, reserved) == 34);

inline constexpr uint16_t kOmbrelMaxWords = 8;

extern "C" {
using OmbrelDlgFunction = int (*)(const char* deviceFile, OptionWordBlock* block);
int OmbrelDlg(const char* deviceFile, OptionWordBlock* block);
}
