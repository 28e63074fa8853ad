// Runs every file of the given folders (or the given files) once through a
// fuzz target's LLVMFuzzerTestOneInput, as libFuzzer would replay a corpus;
// run as one of several shards, every file of its share in name order.
// A crash or a sanitizer report fails the run; so does finding no input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/test_shard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const std::optional<quenlor::TestShard> shard = quenlor::testShardOfThisRun();
    if (!shard) {
        std::fprintf(stderr, "GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX name no shard\n");
        return 1;
    }
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            for (const auto& entry : fs::directory_iterator(argv[i], ec))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else if (fs::is_regular_file(argv[i], ec)) {
            inputs.emplace_back(argv[i]);
        } else {
            std::fprintf(stderr, "no such corpus: %s\n", argv[i]);
            return 1;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no corpus inputs\n");
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    size_t replayed = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!shard->takes(i)) continue;
        const fs::path& path = inputs[i];
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.filename().c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    std::printf("%zu of %zu inputs replayed\n", replayed, inputs.size());
    return 0;
}
