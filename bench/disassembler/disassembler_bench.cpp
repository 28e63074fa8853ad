// Every word of a 64K-word image as the disassembly window's row text
// ("AAAA  WWWW  text"), against the formatting floor: the same rows with a
// fixed instruction text, so the difference is what decoding adds.
//
//   bench_disassembler [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ide/debug/disassembler.h"

namespace {

constexpr size_t kWords = 65536;

template <class Body>
double bestOf(int rounds, Body&& body) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<uint16_t> image(kWords);
    std::mt19937 generator(7);
    for (uint16_t& w : image) w = static_cast<uint16_t>(generator() & 0x3FFF);

    const quenlor::ide::CDisassembler disassembler;
    std::vector<std::string> rows(kWords);
    size_t checksum = 0;
    const double decoded = bestOf(rounds, [&] {
        for (size_t i = 0; i < kWords; ++i) rows[i] = quenlor::ide::DisassemblyRowText(disassembler, uint32_t(i), image[i]);
        checksum += rows[kWords - 1].size();
    });
    const double floor = bestOf(rounds, [&] {
        for (size_t i = 0; i < kWords; ++i) {
            char head[24];
            std::snprintf(head, sizeof head, "%04X  %04X  ", unsigned(i), unsigned(image[i]));
            rows[i] = std::string(head) + "NOP";
        }
        checksum += rows[kWords - 1].size();
    });

    std::printf("%zu words, best of %d rounds (checksum %zu)\n", kWords, rounds, checksum);
    std::printf("decode and format   %8.2f ms  %6.1f ns/row\n", decoded * 1e3, decoded * 1e9 / kWords);
    std::printf("format only (floor) %8.2f ms  %6.1f ns/row\n", floor * 1e3, floor * 1e9 / kWords);
    std::printf("decode / floor ratio %.2f\n", decoded / floor);
    return 0;
}
