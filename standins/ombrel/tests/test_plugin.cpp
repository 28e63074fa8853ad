// A plug-in for tests: OMBREL_TEST_MODE chooses what it does to the block.
#include <cstdlib>
#include <cstring>

#include "standins/ombrel/ombrel.h"

extern "C" __attribute__((visibility("default"))) int OmbrelDlg(const char*, OptionWordBlock* block) {
    const char* mode = std::getenv("OMBREL_TEST_MODE");
    if (!mode || !block) return 0;
    if (std::strcmp(mode, "invert") == 0) {   // every value inverted, accepted
        for (uint16_t i = 0; i < block->count && i < kOmbrelMaxWords; ++i)
            block->words[i].value = static_cast<uint16_t>(~block->words[i].value);
        return 1;
    }
    if (std::strcmp(mode, "refuse") == 0) {   // one word fewer, values changed, not accepted
        for (auto& w : block->words) w.value = 0xDEAD;
        if (block->count > 0) --block->count;
        return 0;
    }
    if (std::strcmp(mode, "overcount") == 0) {   // a count above the one passed
        for (auto& w : block->words) w.value = 0xBEEF;
        block->count = 200;
        return 1;
    }
    return 0;
}
