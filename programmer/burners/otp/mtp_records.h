#pragma once
// The records an MTP chip adds to the OTP ones: the EEPROM block, the
// 256-word option area and its selection mask. They go byte for byte into
// burn files and jobs, so their layouts are a file format; the accessors
// check every index.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "programmer/core/byte_cells.h"

namespace quenlor {

inline constexpr size_t kMtpEepromImageSize = 2048;
inline constexpr size_t kMtpOptionAreaWords = 256;
inline constexpr uint32_t kMtpOptionBase = 0x2000;
inline constexpr uint32_t kMtpSpecialOptionBase = 0x4000;

// The 16-byte EEPROM block of burn files and jobs.
struct MtpEepromBlock {
    Le16 eepromSize;           // bytes; the reader takes the EEPROM length from here
    Le16 scValue;              // cleared when a reset load finds an SC address
    uint8_t rolCodeAddress[2]; // word address of the rolling code, big-endian; 0 none
    uint8_t optionFlagA;       // A 0 and B 1: the option area is in use;
    uint8_t optionFlagB;       // A 0 and B 0: the options live in the OTP image only
    Le16 crcWordAddress;
    uint8_t model;             // [General] Model
    uint8_t reserved11;
    uint8_t runArgument;       // a special chip's run command sends this plus 1
    uint8_t reserved13[3];

    void clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
    uint16_t RolCodeAddress() const { return static_cast<uint16_t>(rolCodeAddress[0] << 8 | rolCodeAddress[1]); }
    void SetRolCodeAddress(uint16_t address) {
        rolCodeAddress[0] = static_cast<uint8_t>(address >> 8);
        rolCodeAddress[1] = static_cast<uint8_t>(address);
    }
    std::span<uint8_t, 16> Bytes() { return std::span<uint8_t, 16>(reinterpret_cast<uint8_t*>(this), 16); }
    std::span<const uint8_t, 16> Bytes() const {
        return std::span<const uint8_t, 16>(reinterpret_cast<const uint8_t*>(this), 16);
    }
};

// Option word i belongs to address base + i, little-endian each.
struct MtpOptionArea {
    Le16 words[kMtpOptionAreaWords];

    void clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
    // Nothing beyond the 256th word.
    std::optional<uint16_t> Word(size_t index) const {
        if (index >= kMtpOptionAreaWords) return std::nullopt;
        return words[index].get();
    }
    bool SetWord(size_t index, uint16_t value) {
        if (index >= kMtpOptionAreaWords) return false;
        words[index].set(value);
        return true;
    }
    std::span<uint8_t, 512> Bytes() { return std::span<uint8_t, 512>(reinterpret_cast<uint8_t*>(this), 512); }
    std::span<const uint8_t, 512> Bytes() const {
        return std::span<const uint8_t, 512>(reinterpret_cast<const uint8_t*>(this), 512);
    }
};

// Bit j (least significant first) of byte k selects option word 8k + j.
struct MtpOptionMask {
    uint8_t bytes[kMtpOptionAreaWords / 8];

    void clear() { std::memset(bytes, 0, sizeof bytes); }
    bool Selected(size_t word) const { return word < kMtpOptionAreaWords && ((bytes[word / 8] >> (word % 8)) & 1); }
    void Select(size_t word, bool on) {
        if (word >= kMtpOptionAreaWords) return;
        uint8_t& b = bytes[word / 8];
        b = static_cast<uint8_t>(on ? b | (1u << (word % 8)) : b & ~(1u << (word % 8)));
    }
};

#define MTP_RECORD_AT(T, field, off) static_assert(offsetof(T, field) == (off), #T "::" #field)
static_assert(sizeof(MtpEepromBlock) == 16 && alignof(MtpEepromBlock) == 1);
MTP_RECORD_AT(MtpEepromBlock, scValue, 2);
MTP_RECORD_AT(MtpEepromBlock, rolCodeAddress, 4);
MTP_RECORD_AT(MtpEepromBlock, optionFlagA, 6);
MTP_RECORD_AT(MtpEepromBlock, optionFlagB, 7);
MTP_RECORD_AT(MtpEepromBlock, crcWordAddress, 8);
MTP_RECORD_AT(MtpEepromBlock, model, 10);
MTP_RECORD_AT(MtpEepromBlock, runArgument, 12);
static_assert(sizeof(MtpOptionArea) == 512 && alignof(MtpOptionArea) == 1);
static_assert(sizeof(MtpOptionMask) == 32);
#undef MTP_RECORD_AT

}  // namespace quenlor
