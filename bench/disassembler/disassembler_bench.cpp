// Every word of a 64K-word image as the disassembly window's row text
// ("AAAA  WWWW  text"), against the formatting floor: the same rows with a
// fixed instruction text, so the difference is what decoding adds. The two
// run in pairs, one right after the other; the ratio is the median of the
// pairs' ratios, with their spread.
//
//   bench_disassembler [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/paired_ratio.h"
#include "ide/debug/disassembler.h"

namespace {

constexpr size_t kWords = 65536;

template <class Body>
double timed(Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    const auto decode = [&] {
        for (size_t i = 0; i < kWords; ++i) rows[i] = quenlor::ide::DisassemblyRowText(disassembler, uint32_t(i), image[i]);
        checksum += rows[kWords - 1].size();
    };
    const auto format = [&] {
        for (size_t i = 0; i < kWords; ++i) {
            char head[24];
            std::snprintf(head, sizeof head, "%04X  %04X  ", unsigned(i), unsigned(image[i]));
            rows[i] = std::string(head) + "NOP";
        }
        checksum += rows[kWords - 1].size();
    };
    std::vector<double> decoded, floor;
    quenlor::bench::PairedRatio ratio;
    for (int r = 0; r < rounds; ++r) {
        quenlor::bench::runPair(
            r, [&] { decoded.push_back(timed(decode)); }, [&] { floor.push_back(timed(format)); });
        ratio.add(decoded.back(), floor.back());
    }
    const double decodedMedian = quenlor::bench::median(decoded), floorMedian = quenlor::bench::median(floor);

    std::printf("%zu words, median of %d rounds (checksum %zu)\n", kWords, rounds, checksum);
    std::printf("decode and format   %8.2f ms  %6.1f ns/row\n", decodedMedian * 1e3, decodedMedian * 1e9 / kWords);
    std::printf("format only (floor) %8.2f ms  %6.1f ns/row\n", floorMedian * 1e3, floorMedian * 1e9 / kWords);
    std::printf("decode / floor ratio %s\n", ratio.text().c_str());
    return 0;
}
