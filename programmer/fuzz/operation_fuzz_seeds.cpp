// Writes operation_fuzz's seeds into a folder: for every family and
// operation the simulated programmer passes, its replies (the run through the
// harness must pass on them), and the same replies cut short after a third
// and after two thirds (the run must fail); run as one of several shards,
// the seeds of its share of the operations. Usage: operation_fuzz_seeds <folder>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/testing/test_shard.h"
#include "programmer/fuzz/operation_harness.h"

using namespace quenlor;
using namespace quenlor::operation_fuzz;

namespace {

bool writeSeed(const std::string& folder, const std::string& name, const Choice& choice,
               const std::vector<uint8_t>& replies, size_t length, bool pass) {
    const auto head = headOf(choice);
    std::vector<uint8_t> input(head.begin(), head.end());
    input.insert(input.end(), replies.begin(), replies.begin() + static_cast<std::ptrdiff_t>(length));
    const Outcome outcome = runInput(input.data(), input.size());
    if (outcome.pass != pass) {
        std::fprintf(stderr, "%s: the harness's run %s\n", name.c_str(), outcome.pass ? "passed" : "failed");
        return false;
    }
    return writeFileAtomically(folder + "/" + name, std::string(input.begin(), input.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::optional<TestShard> shard = testShardOfThisRun();
    if (!shard) {
        std::fprintf(stderr, "GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX name no shard\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!makeDirectories(folder)) {
        std::fprintf(stderr, "cannot make %s\n", folder.c_str());
        return 1;
    }
    int failures = 0;
    const std::vector<Choice> choices = everyChoice();
    for (size_t i = 0; i < choices.size(); ++i) {
        if (!shard->takes(i)) continue;
        const Choice& choice = choices[i];
        const Recording clean = recordClean(choice);
        const std::string name = nameOf(choice);
        std::printf("%-28s %s, %zu bytes of replies\n", name.c_str(), clean.outcome.pass ? "PASS" : "FAIL",
                    clean.replies.size());
        if (!clean.outcome.pass) continue;
        const size_t n = clean.replies.size();
        if (!writeSeed(folder, name + "_pass", choice, clean.replies, n, true)) ++failures;
        if (n < 3) continue;
        if (!writeSeed(folder, name + "_cut_third", choice, clean.replies, n / 3, false)) ++failures;
        if (!writeSeed(folder, name + "_cut_two_thirds", choice, clean.replies, 2 * n / 3, false)) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
