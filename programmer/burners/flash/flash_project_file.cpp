/*
 * Builds, measures, parses and scrambles the Flash project image. The image starts with a
 * 1024-byte head: the chip configuration at 0, a 256-byte block at 512 that holds the three senior
 * bytes at its offsets 98-100 (file offset 610), and the option block at 768. The code follows,
 * then the EEPROM if the data area is used, then an optional limit record with bound U_IDs and a
 * password. FlashProjectImageLength must apply the same conditions as BuildFlashProjectImage.
 * ParseFlashProjectImage reads the same layout back and writes `out` only on success.
 */
#include "programmer/burners/flash/flash_project_file.h"

#include <algorithm>
#include <cstring>

#include "platform/paths.h"

namespace quenlor {

bool IsCatalogueChipName(const std::string& name) {
    // Rejects names longer than the configuration's chipName field and names that isPlainFileName
    // refuses. Every character must then be in 0x21-0x7E and not ':', so spaces, control bytes and
    // colons fail.
    if (name.size() > sizeof(FlashChipConfig::chipName) || !isPlainFileName(name)) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7F && c != ':'; });
}

size_t FlashProjectImageLength(const FlashChipConfig& config, const FlashLimitRecord& limit) {
    // Sums the same parts, under the same conditions, that BuildFlashProjectImage appends. For
    // example, a 4096-byte ROM with no data area and no limits gives 1024 + 4096 = 5120.
    size_t length = kFlashProjectHeadSize + config.romSize.get();
    if (config.DataAreaUsed()) length += kFlashEepromSize;
    const size_t count = std::min<size_t>(limit.boundUidCount, kMaxBoundUids);
    // A password needs the 6-byte limit header even when the limit and U_ID count are zero,
    // because the parser reads the password only after that header.
    if (limit.downloadLimit != 0 || count != 0 || limit.HasPassword()) length += 6 + kUidSize * count;
    if (limit.HasPassword()) length += limit.filePassword.size();
    return length;
}

std::vector<uint8_t> BuildFlashProjectImage(const FlashChipConfig& config, const FlashOptionBlock& options,
                                            const FlashSeniorBlock& senior, std::span<const uint8_t> code,
                                            std::span<const uint8_t, kFlashEepromSize> eeprom,
                                            const FlashLimitRecord& limit) {
    std::vector<uint8_t> image;
    // Reserves the exact final length, so the appends below never reallocate.
    image.reserve(FlashProjectImageLength(config, limit));
    const auto put = [&image](std::span<const uint8_t> bytes) { image.insert(image.end(), bytes.begin(), bytes.end()); };
    put(config.bytes());
    // Zero-filled, so only the three senior bytes are non-zero in this 256-byte part of the head.
    std::array<uint8_t, 256> seniorPart{};
    std::copy_n(senior.bytes + FlashSeniorBlock::kAddressHigh, 3, seniorPart.begin() + (kFlashProjectSeniorAt - 512));
    put(seniorPart);
    put(options.bytes);
    // Precondition: `code` holds at least romSize bytes. A shorter span only shortens the image,
    // and its length then no longer matches FlashProjectImageLength.
    put(code.first(std::min<size_t>(config.romSize.get(), code.size())));
    if (config.DataAreaUsed()) put(eeprom);
    const size_t count = std::min<size_t>(limit.boundUidCount, kMaxBoundUids);
    if (limit.downloadLimit != 0 || count != 0 || limit.HasPassword()) {
        // The limit header is one download-limit byte, a little-endian 4-byte stamp and one count
        // byte, for 6 bytes in all.
        image.push_back(limit.downloadLimit);
        Le32 stamp;
        stamp.set(limit.limitStamp);
        put(stamp.b);
        image.push_back(static_cast<uint8_t>(count));
        for (size_t i = 0; i < count; ++i) put(limit.boundUids[i]);
    }
    // The password goes last. The parser accepts trailing bytes only when they exactly fill
    // filePassword.
    if (limit.HasPassword()) put(limit.filePassword);
    return image;
}

FlashProjectParse ParseFlashProjectImage(std::span<const uint8_t> plain, FlashProjectContents& out) {
    const auto sizeError = [&plain] {
        return FlashProjectParse{FlashProjectError::kSize, "File Size Error " + std::to_string(plain.size()) + "."};
    };
    // Anything shorter than the fixed head cannot hold the configuration, senior bytes and option
    // block.
    if (plain.size() < kFlashProjectHeadSize) return sizeError();
    FlashProjectContents project;
    std::memcpy(&project.config, plain.data(), sizeof project.config);
    const FlashChipConfig& config = project.config;

    // A stored name length beyond the field would read past chipName, so it is reported as a
    // format error and not a size error.
    if (config.chipNameLength > sizeof config.chipName) return {FlashProjectError::kFormat, {}};
    project.chipName.assign(reinterpret_cast<const char*>(config.chipName), config.chipNameLength);
    if (project.chipName.find("VX") == std::string::npos || !IsCatalogueChipName(project.chipName))
        return {FlashProjectError::kFormat, {}};

    const size_t romSize = config.romSize.get();
    // The ROM size comes from the file itself, so it is bounded both by the code buffer and by the
    // bytes actually present.
    if (romSize > kFlashCodeBufferSize || kFlashProjectHeadSize + romSize > plain.size()) return sizeError();
    std::copy_n(plain.data() + kFlashProjectSeniorAt, 3, project.seniorBytes.begin());
    std::memcpy(project.options.bytes, plain.data() + 768, sizeof project.options.bytes);
    project.code.assign(plain.begin() + kFlashProjectHeadSize, plain.begin() + kFlashProjectHeadSize + romSize);

    size_t p = kFlashProjectHeadSize + romSize;
    // Moves the parsed project into `out` only here, so every early return leaves the caller's
    // `out` untouched.
    const auto done = [&] {
        out = std::move(project);
        return FlashProjectParse{};
    };
    // A file may end right after the code even when the configuration uses the data area. In that
    // case hasEeprom stays false.
    if (p == plain.size()) return done();
    if (config.DataAreaUsed()) {
        // p never exceeds plain.size() at this point, so the unsigned subtraction cannot wrap.
        if (plain.size() - p < kFlashEepromSize) return sizeError();
        std::copy_n(plain.data() + p, kFlashEepromSize, project.eeprom.begin());
        project.hasEeprom = true;
        p += kFlashEepromSize;
        if (p == plain.size()) return done();
    }
    if (plain.size() - p < 6) return sizeError();
    FlashLimitRecord& limit = project.limit;
    limit.downloadLimit = plain[p];
    Le32 stamp;
    std::copy_n(plain.data() + p + 1, 4, stamp.b);
    limit.limitStamp = stamp.get();
    limit.boundUidCount = plain[p + 5];
    p += 6;
    // The count is a single file byte (0-255), so it is checked against kMaxBoundUids before it
    // sizes any copy.
    if (limit.boundUidCount > kMaxBoundUids)
        return {FlashProjectError::kUid, "U_ID Error " + std::to_string(limit.boundUidCount)};
    if (plain.size() - p < kUidSize * limit.boundUidCount) return sizeError();
    for (size_t i = 0; i < limit.boundUidCount; ++i, p += kUidSize)
        std::copy_n(plain.data() + p, kUidSize, limit.boundUids[i].begin());
    if (p == plain.size()) return done();
    // After the U_IDs, the remaining bytes must be exactly one password. Any other remainder is a
    // size error.
    if (plain.size() - p != limit.filePassword.size()) return sizeError();
    std::copy_n(plain.data() + p, limit.filePassword.size(), limit.filePassword.begin());
    return done();
}

std::vector<uint8_t> ScrambleFlashProject(std::span<const uint8_t> plain, const CProjectCodec& codec) {
    // The codec's first header byte is never below 0x21, so a stored file
    // never starts with the 0 or 1 of an unscrambled image.
    return codec.Encode(plain);
}

bool UnscrambleFlashProject(std::span<const uint8_t> stored, std::vector<uint8_t>& plain) {
    // An unscrambled image starts with 0 or 1, which no codec header does, so the file is copied
    // unchanged.
    if (!stored.empty() && stored[0] <= 1) {
        plain.assign(stored.begin(), stored.end());
        return true;
    }
    if (stored.size() < CProjectCodec::kHeaderSize) return false;
    // XOR is its own inverse: scrambling the body again under the stored
    // header gives the header followed by the plain image.
    CProjectCodec::Block header;
    std::copy_n(stored.begin(), header.size(), header.begin());
    const auto body = stored.subspan(CProjectCodec::kHeaderSize);
    // Sized to the whole stored file so that Scramble has room for the header plus the unscrambled
    // body. The header is then dropped.
    std::vector<uint8_t> out(stored.size());
    CProjectCodec::Scramble(body, header, out);
    plain.assign(out.begin() + CProjectCodec::kHeaderSize, out.end());
    return true;
}

}  // namespace quenlor
