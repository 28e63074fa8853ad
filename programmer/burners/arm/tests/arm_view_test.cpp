// The memory view's text, the ARM and RISC-V checksums over the records, the
// download-limit stamp and the RISC-V view built off the calling thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "programmer/burners/arm/arm_view.h"
#include "programmer/burners/arm/memory_view_refresher.h"
#include "programmer/core/testing/fake_main_window_services.h"

namespace quenlor {
namespace {

// CRC-16/XMODEM from its definition, bit by bit.
uint16_t crcByDefinition(std::span<const uint8_t> data, uint16_t crc = 0) {
    // Each byte enters the top of the register, and each of eight shifts XORs in 0x1021 when a set
    // bit leaves. crc seeds the register, so passing an earlier result continues one CRC over data
    // laid end to end.
    for (uint8_t b : data) {
        crc = static_cast<uint16_t>(crc ^ (b << 8));
        for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// At least four upper-case digits; e.g. 0x1200 gives "0x1200".
std::string hex4(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Joins the portions in order, so checks see the whole text however it was split.
std::string joined(const MemoryViewText& view) {
    std::string text;
    for (const std::string& p : view.portions) text += p;
    return text;
}

TEST(ArmMemoryView, RowsByWidthAndReversal) {
    // Each byte equals its offset, so every printed byte shows where it came from.
    std::vector<uint8_t> data(32);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    struct Case {
        int width;
        bool reversal;
        const char* heading;
        const char* firstRow;
    };
    // The byte-wise layout. Widths 0, 3 and -1 are all expected to fall back to it, and reversal
    // does not change it.
    const char* bytes = "Address:   00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n";
    const char* plain = "0x00000000 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n";
    // Reversal only changes width 2, where each 4-byte group prints back to front; width 1 pairs
    // read the same either way.
    const Case cases[] = {
        {0, false, bytes, plain},
        {0, true, bytes, plain},
        {1, false, "Address:   00    02    04    06    08    0A    0C    0E    \r\n",
         "0x00000000 0001  0203  0405  0607  0809  0A0B  0C0D  0E0F  \r\n"},
        {1, true, "Address:   00    02    04    06    08    0A    0C    0E    \r\n",
         "0x00000000 0001  0203  0405  0607  0809  0A0B  0C0D  0E0F  \r\n"},
        {2, false, "Address:   00          04          08          0C        \r\n",
         "0x00000000 00010203    04050607    08090A0B    0C0D0E0F    \r\n"},
        {2, true, "Address:   00          04          08          0C        \r\n",
         "0x00000000 03020100    07060504    0B0A0908    0F0E0D0C    \r\n"},
        {3, true, bytes, plain},
        {-1, false, bytes, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.reversal ? " reversed" : ""));
        // 20 bytes show two rows; the second shows bytes 20-31 too.
        const MemoryViewText view = BuildMemoryView(data, 20, c.width, c.reversal);
        EXPECT_EQ(view.heading, c.heading);
        const std::string text = joined(view);
        EXPECT_TRUE(text.starts_with(c.firstRow)) << text;
        // Both rows are the same length, so the second row is full though size is 20.
        EXPECT_EQ(text.size(), 2 * std::string(c.firstRow).size());
        EXPECT_TRUE(text.substr(text.size() / 2).starts_with("0x00000010 ")) << text;
    }
    // The first row is 61 characters: "0x00000000 " is 11, sixteen "XX " are 48, and "\r\n" is 2.
    EXPECT_EQ(joined(BuildMemoryView(data, 32, 0, false)).substr(61),
              "0x00000010 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F \r\n");
}

// A portion holds 0x400 rows of 16 bytes. So 0x4001 bytes make one full portion plus a one-row
// second; a part row counts as a row (17 gives 2); size 0 still gives one empty portion.
TEST(ArmMemoryView, PortionsOf16KilobytesOfData) {
    std::vector<uint8_t> data(0x8020, 0xAB);
    struct Case {
        size_t size;
        size_t portions;
        size_t lastRows;
    };
    const Case cases[] = {{0, 1, 0}, {16, 1, 1}, {17, 1, 2}, {0x4000, 1, 0x400}, {0x4001, 2, 1}, {0x8000, 2, 0x400},
                          {0x8010, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const MemoryViewText view = BuildMemoryView(data, c.size, 0, false);
        ASSERT_EQ(view.portions.size(), c.portions);
        const std::string& last = view.portions.back();
        EXPECT_EQ(static_cast<size_t>(std::count(last.begin(), last.end(), '\n')), c.lastRows);
        if (c.portions > 1) {
            char head[16];
            // The last portion's first row is at (portions - 1) portion sizes.
            std::snprintf(head, sizeof head, "0x%08zx", (c.portions - 1) * kMemoryViewPortion);
            EXPECT_TRUE(last.starts_with(head)) << last.substr(0, 12);
        }
    }
    // A size past the data shows what there is.
    const std::string all = joined(BuildMemoryView(data, 0x100000, 0, false));
    // The size is cut to the 0x8020 bytes there are, which is 0x802 rows.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 0x802);
}

TEST(ArmMemoryView, GoesIntoTheViewAndResetsTheTitle) {
    FakeMainWindowServices window;
    window.memoryText = "old";
    std::vector<uint8_t> data(0x4010, 0x01);
    const MemoryViewText view = BuildMemoryView(data, data.size(), 1, false);
    ShowMemoryView(window, view);
    EXPECT_EQ(window.memoryHeading, view.heading);
    EXPECT_EQ(window.memoryText, joined(view));
    EXPECT_EQ(window.titleResets, 1);
}

// A set of records with known contents. The first 0x1400 code bytes and all option bytes carry
// patterns, the rest of the code is 0xFF, the header is zero, and info says 1 KB sectors.
struct Records {
    std::vector<uint8_t> code = std::vector<uint8_t>(kArmCodeImageSize, 0xFF);
    std::array<uint8_t, kArmOptionDataSize> option{};
    std::unique_ptr<ArmChipConfig> config = std::make_unique<ArmChipConfig>();
    std::unique_ptr<ArmDeviceInfo> info = std::make_unique<ArmDeviceInfo>();
    std::array<uint8_t, 1024> header{};

    Records() {
        config->clear();
        info->clear();
        for (size_t i = 0; i < 0x1400; ++i) code[i] = static_cast<uint8_t>(i * 13 + 1);
        for (size_t i = 0; i < option.size(); ++i) option[i] = static_cast<uint8_t>(i ^ 0xA5);
        info->codeStartAddr.set(0x08000000);
        info->sectorSize.set(1024);
        info->imageLength.set(0x1400);
        config->algorithm = 1;
        config->checksum.set(0xBEEF);  // never part of its own checksum
    }
    // Spans and references into this object, so the Update functions write their results back into
    // config, info and header here.
    ArmChecksumRecords view() {
        return {code, std::span<const uint8_t, kArmOptionDataSize>(option), *config, *info, header};
    }
    // Raw byte views of the config and info records, 3072 and 4096 bytes long.
    std::span<const uint8_t> configBytes() const { return {reinterpret_cast<const uint8_t*>(config.get()), 3072}; }
    std::span<const uint8_t> infoBytes() const { return {reinterpret_cast<const uint8_t*>(info.get()), 4096}; }
};

TEST(ArmChecksums, RecordsAndRowsFromTheCrcDefinition) {
    // Checks the reference itself first against the XMODEM check value for the digits 1 to 9. A
    // wrong reference could otherwise agree with a wrong implementation.
    EXPECT_EQ(crcByDefinition({reinterpret_cast<const uint8_t*>("123456789"), 9}), 0x31C3);
    Records r;
    // 0x1200 is 4 × 1024 + 512, so sectors 0 to 3 get CRCs and the part sector's entry stays 0.
    const uint32_t codeSize = 0x1200;  // four whole sectors and a part
    const std::vector<ChecksumRow> rows = UpdateArmChecksums(r.view(), codeSize, 1000);

    const uint16_t code = crcByDefinition({r.code.data(), codeSize});
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(r.info->sectorCrc[k].get(), crcByDefinition({r.code.data() + 1024 * k, 1024})) << k;
    EXPECT_EQ(r.info->sectorCrc[4].get(), 0);
    EXPECT_EQ(r.info->optionCrc.get(), crcByDefinition(r.option));
    // The MCU CRC continues the code CRC over the option bytes.
    const uint16_t mcu = crcByDefinition(r.option, code);
    ArmDeviceInfo info = *r.info;
    // The expected value is the CRC over bytes 3584 to 4095 of the info record, taken with
    // geometryCrc reading zero.
    info.geometryCrc.set(0);
    EXPECT_EQ(r.info->geometryCrc.get(),
              crcByDefinition({reinterpret_cast<const uint8_t*>(&info) + 3584, 512}));
    ArmChipConfig config = *r.config;
    config.checksum.set(0);
    // The config CRC is seeded with the MCU CRC, which chains code, then option, then config. It
    // is taken over the record with its checksum zero.
    const uint16_t configCrc = crcByDefinition({reinterpret_cast<const uint8_t*>(&config), 3072}, mcu);
    EXPECT_EQ(r.config->checksum.get(), configCrc);
    // The checksum's low byte sits at offset 39 of the raw config record.
    EXPECT_EQ(r.configBytes()[39], configCrc & 0xFF);

    const std::vector<ChecksumRow> expected = {
        {"CODE CRC", hex4(code)}, {"MCU CRC", hex4(mcu)}, {"QPF CRC", hex4(configCrc)}, {"FLASH SIZE", "0x1200"}};
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].caption, expected[i].caption);
        EXPECT_EQ(rows[i].value, expected[i].value);
    }
    // A second pass gives the same: no checksum feeds on its own old value.
    EXPECT_EQ(UpdateArmChecksums(r.view(), codeSize, 1000)[2].value, hex4(configCrc));
}

// Header bytes 0 to 4 hold the limit and then the time little-endian: 0x11223344 is stored as 44
// 33 22 11. A zero limit leaves them as they were. A nonzero limit is stamped again when it
// differs from byte 0 or when the time bytes are all zero.
TEST(ArmChecksums, DownloadLimitStamp) {
    struct Case {
        const char* name;
        uint8_t limit;
        std::array<uint8_t, 5> before;
        std::array<uint8_t, 5> after;
    };
    const uint32_t now = 0x11223344;
    const Case cases[] = {
        {"no limit, no stamp", 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"no limit keeps an old stamp", 0, {3, 1, 2, 3, 4}, {3, 1, 2, 3, 4}},
        {"first stamp", 5, {0, 0, 0, 0, 0}, {5, 0x44, 0x33, 0x22, 0x11}},
        {"the same limit keeps its stamp", 5, {5, 1, 2, 3, 4}, {5, 1, 2, 3, 4}},
        {"a changed limit is stamped again", 6, {5, 1, 2, 3, 4}, {6, 0x44, 0x33, 0x22, 0x11}},
        {"a limit byte without a time is stamped", 5, {5, 0, 0, 0, 0}, {5, 0x44, 0x33, 0x22, 0x11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ARM and RISC-V updates must keep the same stamp rule.
        for (bool rsicv : {false, true}) {
            Records r;
            r.config->downloadLimit = c.limit;
            std::copy(c.before.begin(), c.before.end(), r.header.begin());
            // A marker just past the stamp, so a write beyond byte 4 shows.
            r.header[5] = 0x99;
            if (rsicv) {
                const std::vector<uint8_t> loader(kRsicvLoaderSize, 0xFF), image(kRsicvChecksumImageSize, 0xFF);
                UpdateRsicvChecksums(r.view(), {loader, image}, 0x1000, now);
            } else {
                UpdateArmChecksums(r.view(), 0x1000, now);
            }
            EXPECT_TRUE(std::equal(c.after.begin(), c.after.end(), r.header.begin()));
            EXPECT_EQ(r.header[5], 0x99);
        }
    }
}

TEST(RsicvChecksums, RecordsAndRowsFromARecordFixture) {
    Records r;
    std::vector<uint8_t> loader(kRsicvLoaderSize, 0xFF), image(kRsicvChecksumImageSize, 0xFF);
    for (size_t i = 0; i < loader.size(); ++i) loader[i] = static_cast<uint8_t>(i * 3);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 5 + 2);
    ArmChipConfig& c = *r.config;
    // Lengths live in config at the named offsets as 4-byte values. The code CRC covers the first
    // of them (0x800) and the image CRC the second (0x7E0).
    c.Set(kRsicvImageLength1K, 4, false, 0x800);
    c.Set(kRsicvImageLength32, 4, false, 0x7E0);
    c.Set(kRsicvLoaderLength, 4, false, 0x40);
    c.Set(kRsicvChecksumImageLength, 4, false, 0x500);  // two blocks once raised to whole KB
    const std::vector<ChecksumRow> rows = UpdateRsicvChecksums(r.view(), {loader, image}, 0x1000, 0);

    EXPECT_EQ(c.Get(kRsicvImageCrc, 2, false), crcByDefinition({r.code.data(), 0x7E0}));
    const uint16_t code = crcByDefinition({r.code.data(), 0x800});
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(r.info->Get(2 * k, 2, false), crcByDefinition({r.code.data() + 1024 * k, 1024})) << k;
    EXPECT_EQ(r.info->Get(8, 2, false), 0u);
    EXPECT_EQ(c.Get(kRsicvLoaderCrc, 2, false), crcByDefinition({loader.data(), 0x40}));
    EXPECT_EQ(c.Get(kRsicvChecksumImageCrcs, 2, false), crcByDefinition({image.data(), 1024}));
    EXPECT_EQ(c.Get(kRsicvChecksumImageCrcs + 2, 2, false), crcByDefinition({image.data() + 1024, 1024}));
    EXPECT_EQ(c.Get(kRsicvChecksumImageCrcs + 4, 2, false), 0u);
    const uint16_t mcu = crcByDefinition(r.option, code);
    ArmChipConfig config = c;
    config.checksum.set(0);
    const uint16_t configCrc = crcByDefinition({reinterpret_cast<const uint8_t*>(&config), 3072}, mcu);
    EXPECT_EQ(c.checksum.get(), configCrc);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].caption, "CODE CRC");
    EXPECT_EQ(rows[0].value, hex4(code));
    EXPECT_EQ(rows[1].value, hex4(mcu));
    // The RISC-V rows use the QVF caption and have no flash-size row.
    EXPECT_EQ(rows[2].caption, "QVF CRC");
    EXPECT_EQ(rows[2].value, hex4(configCrc));

    // Lengths past their areas are cut at the areas' ends.
    c.Set(kRsicvLoaderLength, 4, false, 0x10000);
    c.Set(kRsicvImageLength32, 4, false, 0xFFFFFFFF);
    UpdateRsicvChecksums(r.view(), {loader, image}, 0x1000, 0);
    EXPECT_EQ(c.Get(kRsicvLoaderCrc, 2, false), crcByDefinition(loader));
    EXPECT_EQ(c.Get(kRsicvImageCrc, 2, false), crcByDefinition(r.code));
}

TEST(RsicvMemoryView, LengthOfTheView) {
    // 0 and any length over 0x40000 give 0x40000; smaller lengths pass through.
    EXPECT_EQ(RsicvViewLength(0), 0x40000u);
    EXPECT_EQ(RsicvViewLength(0x40001), 0x40000u);
    EXPECT_EQ(RsicvViewLength(0x400), 0x400u);
}

// An older refresh still building when a newer one starts never reaches the
// view, whichever finishes first.
TEST(RsicvMemoryView, ANewerRefreshSupersedesAnOlderOne) {
    FakeMainWindowServices window;
    std::promise<void> newerBuilt;
    // A promise can be set only once. The later refresh of newer also starts with 0xBB, so the
    // exchange keeps it from setting the promise a second time.
    std::atomic<bool> signalled{false};
    std::shared_future<void> released = newerBuilt.get_future().share();
    const MemoryViewRefresher::Builder builder = [&](std::span<const uint8_t> data, size_t size, int width,
                                                     bool reversal) {
        // Holds the older build until the newer one has finished building, so the older one
        // finishes last and must be dropped.
        if (data[0] == 0xAA) released.wait();  // the older image
        MemoryViewText text = BuildMemoryView(data, size, width, reversal);
        if (data[0] == 0xBB && !signalled.exchange(true)) newerBuilt.set_value();
        return text;
    };
    MemoryViewRefresher refresher(window, builder);
    std::vector<uint8_t> older(0x100, 0xAA), newer(0x100, 0xBB);
    refresher.Refresh(older, older.size(), 0, false);
    older.assign(older.size(), 0x00);  // the refresh works from its own copy
    refresher.Refresh(newer, newer.size(), 2, false);
    refresher.WaitIdle();
    // Only the newer image, shown at width 2, may reach the view.
    EXPECT_EQ(window.memoryText, joined(BuildMemoryView(newer, newer.size(), 2, false)));
    // The title is reset once for each refresh asked for, the superseded one included.
    EXPECT_EQ(window.titleResets, 2);

    // Refreshes one after another each show. The title is reset when the
    // refresh is asked for, never when its text arrives: a title the window
    // sets meanwhile (the file just opened) stays.
    refresher.Refresh(newer, 0x20, 0, false);
    // Counted as soon as Refresh returns, before its text is built.
    EXPECT_EQ(window.titleResets, 3);
    refresher.WaitIdle();
    EXPECT_EQ(window.memoryText, joined(BuildMemoryView(newer, 0x20, 0, false)));
    EXPECT_EQ(window.titleResets, 3);
}

}  // namespace
}  // namespace quenlor
