// A 200-line device file read key by key through the private-profile calls,
// as the device-file readers do, in GBK against the same file in UTF-8. Each
// round writes the file anew first, so every round loads it from the disk.
// A round is a pair, the two read one right after the other; the ratio is
// the median of the pairs' ratios, with their spread.
//
//   bench_ini [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/paired_ratio.h"
#include "platform/file_io.h"
#include "platform/private_profile.h"
#include "platform/temp_files.h"
#include "platform/text_encoding.h"

using namespace quenlor;

namespace {

constexpr int kSections = 20;
constexpr int kKeysPerSection = 8;

// 20 sections of a header, a Chinese comment and 8 keys: 200 lines.
std::string deviceFileText() {
    std::string text;
    for (int s = 0; s < kSections; ++s) {
        text += "[Block" + std::to_string(s) + "]\r\n";
        text += "; 芯片配置 第" + std::to_string(s) + "组\r\n";
        for (int k = 0; k < kKeysPerSection; ++k) {
            if (k % 2 == 0)
                text += "Key" + std::to_string(k) + "=0x" + std::to_string(1000 + s * 16 + k) + "\r\n";
            else
                text += "Name" + std::to_string(k) + "=选项" + std::to_string(k) + " 默认值\r\n";
        }
    }
    return text;
}

size_t readEveryKey(const std::string& path) {
    size_t sum = 0;
    for (const std::string& section : profile::sectionNames(path))
        for (const std::string& key : profile::keyNames(path, section)) {
            sum += profile::readString(path, section, key, "").size();
            sum += profile::readInt(path, section, key, 0);
        }
    return sum;
}

double timedRead(const std::string& path, const std::string& bytes, size_t& checksum) {
    if (!writeFileAtomically(path, bytes)) std::exit(1);
    const auto start = std::chrono::steady_clock::now();
    checksum += readEveryKey(path);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    ScopedTempDir dir("bench-ini");
    const std::string text = deviceFileText();
    const std::string utf8Path = dir.path() + "/utf8.dev";
    const std::string gbkPath = dir.path() + "/gbk.dev";
    const std::string gbk = encodeText(text, TextEncoding::Gbk);
    size_t checksum = 0;
    // One warm-up each, then the two in pairs.
    timedRead(utf8Path, text, checksum);
    timedRead(gbkPath, gbk, checksum);
    std::vector<double> utf8, gbkTimes;
    bench::PairedRatio ratio;
    for (int r = 0; r < rounds; ++r) {
        bench::runPair(
            r, [&] { gbkTimes.push_back(timedRead(gbkPath, gbk, checksum)); },
            [&] { utf8.push_back(timedRead(utf8Path, text, checksum)); });
        ratio.add(gbkTimes.back(), utf8.back());
    }
    const int keys = kSections * kKeysPerSection;
    std::printf("200 lines, %d keys read twice each, median of %d rounds (checksum %zu)\n", keys, rounds, checksum);
    std::printf("UTF-8 (anchor) %8.3f ms\n", bench::median(utf8) * 1e3);
    std::printf("GBK            %8.3f ms\n", bench::median(gbkTimes) * 1e3);
    std::printf("GBK / UTF-8 ratio %s\n", ratio.text().c_str());
    return 0;
}
