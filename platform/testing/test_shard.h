#pragma once
// The share of its inputs a test program takes when ctest runs it as several
// tests (SHARDS in quenlor_add_test and quenlor_add_fuzz_target): input i
// belongs to shard i modulo the count. The variables are the ones GoogleTest
// reads, so one setting spreads both kinds of program.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <optional>

namespace quenlor {

struct TestShard {
    size_t index = 0;
    size_t count = 1;
    bool takes(size_t input) const { return input % count == index; }
};

// This run's shard: the whole when the variables are not set, none when they
// are set wrongly.
inline std::optional<TestShard> testShardOfThisRun() {
    const char* count = std::getenv("GTEST_TOTAL_SHARDS");
    const char* index = std::getenv("GTEST_SHARD_INDEX");
    if (!count && !index) return TestShard{};
    const auto number = [](const char* text) -> std::optional<size_t> {
        if (!text || !*text) return std::nullopt;
        char* end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(text, &end, 10);
        if (errno || *end || *text == '-') return std::nullopt;
        return static_cast<size_t>(n);
    };
    const std::optional<size_t> c = number(count), i = number(index);
    if (!c || !i || *c == 0 || *i >= *c) return std::nullopt;
    return TestShard{*i, *c};
}

}  // namespace quenlor
