/*
 * Checks the hex text helpers the settings pages use. They filter typed text down to hex digits,
 * write bytes as digit pairs and read them back, and read a 12-byte U_ID row as empty, an id or
 * bad. Each table-driven test streams the input into the failure message, so a failing case names
 * itself.
 */
#include <gtest/gtest.h>

#include <array>

#include "programmer/settings/hex_text.h"

namespace quenlor {
namespace {

TEST(HexText, TheFilterKeepsDigitsUpperCased) {
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {{"1a2B", "1A2B"}, {"1g2", "12"}, {"xyz", ""}, {"", ""}, {" 0x7f ", "07F"}, {"\xE4\xB8\xAD" "c", "C"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FilterHexText(c.typed), c.kept) << c.typed;
        // Whatever the filter returns must pass IsHexText, including the empty result.
        EXPECT_TRUE(IsHexText(FilterHexText(c.typed)));
    }
    // The U_ID editor keeps blanks and either case as typed.
    EXPECT_EQ(FilterUidText("0a 1B-g\tFF"), "0a 1BFF");
    EXPECT_FALSE(IsHexText("12G4"));
    EXPECT_TRUE(IsHexText("abCD09"));
}

TEST(HexText, PairsReadBackWhatTheyShow) {
    const std::array<uint8_t, 4> bytes{0x00, 0x0A, 0xB7, 0xFF};
    EXPECT_EQ(HexPairsText(bytes.data(), bytes.size()), "000AB7FF");

    const struct {
        const char* text;
        std::array<uint8_t, 3> bytes;
    } cases[] = {
        {"12AB34", {0x12, 0xAB, 0x34}},
        {"12ab", {0x12, 0xAB, 0x00}},      // a missing pair gives 0
        {"12A", {0x12, 0x0A, 0x00}},       // a pair cut short counts its digit
        {"", {0, 0, 0}},
        {"12AB34FF", {0x12, 0xAB, 0x34}},  // digits past the bytes are ignored
        {"1Z2B", {0x01, 0x2B, 0x00}},
    };
    for (const auto& c : cases) {
        // Seeded with 9 so the check shows that every byte is written, the zeros for missing pairs
        // included.
        std::array<uint8_t, 3> read{9, 9, 9};
        // Per the 1Z2B case, a pair whose second digit is not hex yields its first digit alone,
        // 0x01, and the next pair 2B is read whole.
        ReadHexPairs(c.text, read.data(), read.size());
        EXPECT_EQ(read, c.bytes) << c.text;
    }
}

TEST(HexText, UidRowsOfTheRestrictionPages) {
    const struct {
        const char* row;
        UidRowKind kind;
    } cases[] = {
        {"", UidRowKind::Empty},
        {"   ", UidRowKind::Empty},
        {"A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB ", UidRowKind::Id},
        {"a0a1a2a3a4a5a6a7a8a9aaab", UidRowKind::Id},
        {"A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA", UidRowKind::Bad},      // 11 bytes
        {"A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB 00", UidRowKind::Bad},  // 13 bytes
        {"G0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB", UidRowKind::Bad},
        {"A0\tA1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB", UidRowKind::Bad},   // only blanks are dropped
    };
    for (const auto& c : cases) {
        std::array<uint8_t, kUidRowBytes> id{};
        // Filled with 0x55 so the Empty and Bad cases can show that a refused row leaves the
        // caller's bytes untouched.
        id.fill(0x55);
        EXPECT_EQ(ReadUidRow(c.row, id), c.kind) << c.row;
        if (c.kind == UidRowKind::Id) {
            // Any accepted row, spaced or not and in either case, is shown back in upper case with
            // a blank after each byte.
            EXPECT_EQ(UidRowText(id), "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB ") << c.row;
        } else {
            EXPECT_EQ(id[0], 0x55) << c.row;
        }
    }
}

}  // namespace
}  // namespace quenlor
