/*
 * Simulates the RISC-V chip's boot loader behind the UART bridge. receive() buffers bytes, finds
 * frames by their magic and header sum, and answer() runs each one against a store whose FLASH and
 * OTP areas come from the map. A start frame switches modes: the checksum program answers one
 * request and then hands back to the loader, while silence drops every byte until reset() or
 * newChip(). Knobs inject faults for tests, an optional journal records raw bytes and frames, and
 * every public method takes the mutex.
 */
#include "sim/programmer/rsicv_loader.h"

#include <algorithm>
#include <stdexcept>

#include "platform/crc16.h"

namespace quenlor::sim {

namespace {

using rsicv::Command;

// Longer than any frame the link builds; a header claiming more is noise.
constexpr size_t kLargestFrame = 16 + 4 + 4096;

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

}  // namespace

std::vector<std::vector<uint8_t>> RsicvLoader::receive(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (keepJournal_) received_.insert(received_.end(), bytes.begin(), bytes.end());
    // An absent chip still journals the bytes, but buffers and answers nothing.
    if (knobs.absent) return {};
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::vector<std::vector<uint8_t>> replies;
    static constexpr uint8_t kMagicBytes[4] = {0xD4, 0xC3, 0xB2, 0xA1};
    for (;;) {
        // Silent mode is entered after a start at anything but the checksum program.
        if (mode_ == Mode::Silent) {
            pending_.clear();
            break;
        }
        // After one checksum answer the loop goes on, so frames behind the request in the same
        // piece are still answered.
        if (mode_ == Mode::Checksum) {
            std::optional<std::vector<uint8_t>> reply = checksumAnswer();
            if (!reply) break;
            replies.push_back(std::move(*reply));
            mode_ = Mode::Loader;
            continue;
        }
        const auto at = std::search(pending_.begin(), pending_.end(), std::begin(kMagicBytes), std::end(kMagicBytes));
        // Keep a tail that may be the start of a magic cut by the piece's end.
        if (at == pending_.end()) {
            // At most 3 bytes are kept, so a magic split after its third byte is still found when
            // the next piece arrives.
            const size_t keep = std::min<size_t>(pending_.size(), 3);
            pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(keep));
            break;
        }
        pending_.erase(pending_.begin(), at);
        const auto size = rsicv::frameSize(pending_.data(), pending_.size());
        // frameSize gives nothing while the header is incomplete, so the bytes wait for the next
        // piece.
        if (!size) break;
        // Dropping one byte makes the search resume just past this magic.
        if (*size > kLargestFrame) {
            pending_.erase(pending_.begin());
            continue;
        }
        // An incomplete frame waits with its magic at the front.
        if (pending_.size() < *size) break;
        rsicv::Frame f = rsicv::parseFrame(pending_.data(), *size);
        if (!f.headerSumOk) {
            // A false magic inside noise: look again one byte on.
            pending_.erase(pending_.begin());
            continue;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*size));
        // A hook that returns false swallows the frame: it gets no reply and no journal entry, and
        // framesTaken_ does not count it.
        if (frameHook_ && !frameHook_(f)) continue;
        std::vector<uint8_t> reply = answer(f);
        if (keepJournal_) journal_.push_back({std::move(f), !reply.empty()});
        if (!reply.empty()) replies.push_back(std::move(reply));
    }
    return replies;
}

std::vector<uint8_t> RsicvLoader::answer(const rsicv::Frame& f) {
    // framesTaken_ counts from 1 after reset(), so failStatusAtFrame 3 fails the third frame that
    // reaches answer().
    ++framesTaken_;
    uint8_t status = 0;
    if (knobs.badSumFrames > 0) {
        --knobs.badSumFrames;
        status = 1;
    }
    if (!f.payloadSumOk) status = 1;
    if (knobs.failStatusAtFrame == framesTaken_) status = 1;
    // A silenced handshake returns an empty reply, which receive() journals as unanswered and does
    // not send.
    if (f.command == Command::Handshake && knobs.silentHandshakes > 0) {
        --knobs.silentHandshakes;
        return {};
    }
    if (status != 0) return rsicv::makeReply(f.command, status, {});
    const auto& p = f.payload;
    switch (f.command) {
    case Command::Handshake:
        return rsicv::makeReply(f.command, 0, {});
    case Command::Erase: {
        if (p.size() < 8) break;
        const uint32_t start = get32(p, 0);
        if (inFlash(start)) {
            // Whole erase blocks, never past the FLASH area.
            const uint32_t from = start - (start - map.flashBase) % map.flashEraseBlock;
            const uint64_t length = std::min<uint64_t>(uint64_t{get32(p, 4)} * map.flashEraseBlock,
                                                       uint64_t{map.flashBase} + map.flashSize - from);
            store_.erase(from, length);
        } else {
            // Outside FLASH the start is not rounded, and each count stands for kEraseBlock bytes.
            store_.erase(start, uint64_t{get32(p, 4)} * kEraseBlock);
        }
        return rsicv::makeReply(f.command, 0, {});
    }
    case Command::Write: {
        size_t at = 0;
        // writesTaken_ counts write frames from 1, so failWriteAt 2 fails the second write and 0
        // never matches.
        if (++writesTaken_ == knobs.failWriteAt) return rsicv::makeReply(f.command, 1, {});
        // A frame without an address continues where the last write ended, because nextWrite_
        // advances by each write's size.
        if (f.byte7 & rsicv::kAddressPresent) {
            if (p.size() < 4) break;
            nextWrite_ = get32(p, 0);
            at = 4;
            // An OTP write outside the OTP area hands the chip a loader.
            loaderWrite_ = (f.byte7 & 0x03) == static_cast<uint8_t>(rsicv::Memory::Otp) && !inOtp(nextWrite_);
        }
        const std::span<const uint8_t> data(p.data() + at, p.size() - at);
        // Only the frame that carries the address of a loader write must begin with a loader image
        // mark.
        if (!storeWrite(nextWrite_, data, loaderWrite_ && at != 0)) return rsicv::makeReply(f.command, 1, {});
        nextWrite_ += static_cast<uint32_t>(data.size());
        return rsicv::makeReply(f.command, 0, {});
    }
    case Command::Read: {
        if (p.size() < 8) break;
        // The length is in 32-bit words at payload bytes 4-5, so 16 words read 64 bytes. The
        // chip-id byte, if inside the range, reads as knobs.chipId, and a non-zero readCutTo
        // shortens the reply.
        const size_t words = p[4] | (p[5] << 8);
        std::vector<uint8_t> data(words * 4);
        const uint32_t from = get32(p, 0);
        store_.read(from, data);
        if (map.chipIdAddress >= from && map.chipIdAddress - from < data.size())
            data[map.chipIdAddress - from] = knobs.chipId;
        if (knobs.readCutTo && data.size() > knobs.readCutTo) data.resize(knobs.readCutTo);
        return rsicv::makeReply(f.command, 0, data);
    }
    case Command::Identify:
        return rsicv::makeReply(f.command, 0, {kRsicvLoaderIdentity.begin(), kRsicvLoaderIdentity.end()});
    case Command::Start:
        if (p.size() < 4) break;
        startedAt_ = get32(p, 0);
        {
            // Only our checksum program, in RAM where it belongs, answers after a start.
            std::array<uint8_t, 5> head{};
            store_.read(map.ramBase, head);
            const bool checksum = startedAt_ == map.ramBase &&
                                  std::equal(kRsicvImageMagic.begin(), kRsicvImageMagic.end(), head.begin()) &&
                                  head[4] == kRsicvImageChecksum;
            // The start is acknowledged either way. The checksum program runs only if the image
            // magic and the checksum kind are at ramBase and the start address is ramBase.
            mode_ = checksum ? Mode::Checksum : Mode::Silent;
        }
        return rsicv::makeReply(f.command, 0, {});
    }
    // Short payloads and any other command end here with status 1.
    return rsicv::makeReply(f.command, 1, {});
}

std::vector<PtyModel::Reply> RsicvLoader::received(std::span<const uint8_t> bytes) {
    // The delay is read under the lock, after receive() has released it, and every reply from one
    // piece gets the same delay.
    std::vector<std::vector<uint8_t>> replies = receive(bytes);
    std::chrono::milliseconds late{0};
    {
        std::lock_guard lock(mutex_);
        late = knobs.lateReply;
    }
    std::vector<Reply> out;
    for (auto& r : replies) out.push_back({std::move(r), late});
    return out;
}

// In FLASH and OTP a write can only clear bits, because data is ANDed with what is stored. An OTP
// byte that would need a bit set fails the whole write before anything is stored: stored 0x0F with
// data 0x1F fails. Other addresses take the data as it is.
bool RsicvLoader::storeWrite(uint32_t address, std::span<const uint8_t> data, bool loaderStart) {
    // A loader start must begin with the image magic and one of the two loader kinds; loaderKind()
    // later reports that kind.
    if (loaderStart) {
        const bool marked = data.size() >= 5 &&
                            std::equal(kRsicvImageMagic.begin(), kRsicvImageMagic.end(), data.begin()) &&
                            (data[4] == kRsicvImageFlashLoader || data[4] == kRsicvImageOtpLoader);
        if (!marked) return false;
        loaderKind_ = data[4];
    }
    std::vector<uint8_t> merged(data.begin(), data.end());
    for (size_t i = 0; i < merged.size(); ++i) {
        const uint32_t a = address + static_cast<uint32_t>(i);
        if (!inFlash(a) && !inOtp(a)) continue;
        merged[i] = static_cast<uint8_t>(store_.at(a) & data[i]);
        // OTP bits never come back once cleared.
        if (inOtp(a) && merged[i] != data[i]) return false;
    }
    store_.write(address, merged);
    return true;
}

std::optional<std::vector<uint8_t>> RsicvLoader::checksumAnswer() {
    static constexpr uint8_t kRequest[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    for (;;) {
        const auto at = std::search(pending_.begin(), pending_.end(), std::begin(kRequest), std::end(kRequest));
        if (at == pending_.end()) {
            const size_t keep = std::min<size_t>(pending_.size(), 3);
            pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(keep));
            return std::nullopt;
        }
        pending_.erase(pending_.begin(), at);
        // The request is 14 bytes long. If byte 13 is not rsicv::kMarker, the search resumes one
        // byte on.
        if (pending_.size() < 14) return std::nullopt;
        if (pending_[13] != rsicv::kMarker) {
            pending_.erase(pending_.begin());
            continue;
        }
        // The length is 24-bit big-endian in bytes 6-8 and the address 32-bit big-endian in bytes
        // 9-12. Byte 4 equal to 2 selects FLASH.
        const uint32_t length = (uint32_t{pending_[6]} << 16) | (uint32_t{pending_[7]} << 8) | pending_[8];
        const uint32_t address = (uint32_t{pending_[9]} << 24) | (uint32_t{pending_[10]} << 16) |
                                 (uint32_t{pending_[11]} << 8) | pending_[12];
        const bool flash = pending_[4] == 2;
        pending_.erase(pending_.begin(), pending_.begin() + 14);
        std::vector<uint8_t> data(length);
        store_.read(address, data);
        // With the decrypt knob, each whole 4-byte group of FLASH data is XORed with the knob's
        // word, low byte first, before the CRC. A trailing partial group stays as read.
        if (flash && knobs.checksumDecryptWord) {
            for (size_t i = 0; i + 4 <= data.size(); i += 4)
                for (size_t b = 0; b < 4; ++b)
                    data[i + b] ^= static_cast<uint8_t>(*knobs.checksumDecryptWord >> (8 * b));
        }
        uint16_t crc = crc16Xmodem(data);
        // wrongChecksum inverts every CRC bit. The CRC goes big-endian into reply bytes 13-14.
        if (knobs.wrongChecksum) crc = static_cast<uint16_t>(crc ^ 0xFFFF);
        std::vector<uint8_t> reply(16, 0);
        reply[0] = 0xD4;
        reply[1] = 0xC3;
        reply[2] = 0xB2;
        reply[3] = 0xA1;
        reply[13] = static_cast<uint8_t>(crc >> 8);
        reply[14] = static_cast<uint8_t>(crc);
        reply[15] = 0xEF;
        return reply;
    }
}

void RsicvLoader::reset() {
    std::lock_guard lock(mutex_);
    pending_.clear();
    mode_ = Mode::Loader;
    // A powered-up chip counts its frames and writes from the start, so a
    // knob like fail-write strikes in every run, not in the bench's first.
    loaderWrite_ = false;
    writesTaken_ = 0;
    framesTaken_ = 0;
    nextWrite_ = 0;
}

// Unlike reset(), this also erases the whole store and forgets the loader kind.
void RsicvLoader::newChip() {
    std::lock_guard lock(mutex_);
    pending_.clear();
    store_.eraseAll();
    mode_ = Mode::Loader;
    loaderKind_ = 0;
    loaderWrite_ = false;
    writesTaken_ = 0;
    framesTaken_ = 0;
    nextWrite_ = 0;
}

uint8_t RsicvLoader::loaderKind() const {
    std::lock_guard lock(mutex_);
    return loaderKind_;
}

bool RsicvLoader::silent() const {
    std::lock_guard lock(mutex_);
    return mode_ == Mode::Silent;
}

void RsicvLoader::adjustKnobs(const std::function<void(RsicvLoaderKnobs&)>& change) {
    std::lock_guard lock(mutex_);
    change(knobs);
}

void RsicvLoader::setFrameHook(FrameHook hook) {
    std::lock_guard lock(mutex_);
    frameHook_ = std::move(hook);
}

// Turning the journal off also empties it, and journal() and received() then throw.
void RsicvLoader::keepJournal(bool keep) {
    std::lock_guard lock(mutex_);
    keepJournal_ = keep;
    if (!keep) {
        journal_ = {};
        received_ = {};
    }
}

// Both readers call this with the mutex already held.
void RsicvLoader::requireJournal() const {
    if (!keepJournal_) throw std::logic_error("the simulated loader keeps no journal: call keepJournal() first");
}

std::vector<RsicvLoader::JournalFrame> RsicvLoader::journal() const {
    std::lock_guard lock(mutex_);
    requireJournal();
    return journal_;
}

std::vector<uint8_t> RsicvLoader::received() const {
    std::lock_guard lock(mutex_);
    requireJournal();
    return received_;
}

// Empties the journal but keeps recording if it is on.
void RsicvLoader::clearJournal() {
    std::lock_guard lock(mutex_);
    journal_.clear();
    received_.clear();
}

}  // namespace quenlor::sim
