#include "sim/programmer/rsicv_loader.h"

#include <algorithm>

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
    received_.insert(received_.end(), bytes.begin(), bytes.end());
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::vector<std::vector<uint8_t>> replies;
    static constexpr uint8_t kMagicBytes[4] = {0xD4, 0xC3, 0xB2, 0xA1};
    for (;;) {
        const auto at = std::search(pending_.begin(), pending_.end(), std::begin(kMagicBytes), std::end(kMagicBytes));
        // Keep a tail that may be the start of a magic cut by the piece's end.
        if (at == pending_.end()) {
            const size_t keep = std::min<size_t>(pending_.size(), 3);
            pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(keep));
            break;
        }
        pending_.erase(pending_.begin(), at);
        const auto size = rsicv::frameSize(pending_.data(), pending_.size());
        if (!size) break;
        if (*size > kLargestFrame) {
            pending_.erase(pending_.begin());
            continue;
        }
        if (pending_.size() < *size) break;
        rsicv::Frame f = rsicv::parseFrame(pending_.data(), *size);
        if (!f.headerSumOk) {
            // A false magic inside noise: look again one byte on.
            pending_.erase(pending_.begin());
            continue;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*size));
        std::vector<uint8_t> reply = answer(f);
        journal_.push_back({std::move(f), !reply.empty()});
        if (!reply.empty()) replies.push_back(std::move(reply));
    }
    return replies;
}

std::vector<uint8_t> RsicvLoader::answer(const rsicv::Frame& f) {
    ++framesTaken_;
    uint8_t status = 0;
    if (knobs.badSumFrames > 0) {
        --knobs.badSumFrames;
        status = 1;
    }
    if (!f.payloadSumOk) status = 1;
    if (knobs.failStatusAtFrame == framesTaken_) status = 1;
    if (f.command == Command::Handshake && knobs.silentHandshakes > 0) {
        --knobs.silentHandshakes;
        return {};
    }
    if (status != 0) return rsicv::makeReply(f.command, status, {});
    const auto& p = f.payload;
    switch (f.command) {
    case Command::Handshake:
        return rsicv::makeReply(f.command, 0, {});
    case Command::Erase:
        if (p.size() < 8) break;
        store_.erase(get32(p, 0), uint64_t{get32(p, 4)} * kEraseBlock);
        return rsicv::makeReply(f.command, 0, {});
    case Command::Write: {
        size_t at = 0;
        if (f.byte7 & rsicv::kAddressPresent) {
            if (p.size() < 4) break;
            nextWrite_ = get32(p, 0);
            at = 4;
        }
        const std::span<const uint8_t> data(p.data() + at, p.size() - at);
        store_.write(nextWrite_, data);
        nextWrite_ += static_cast<uint32_t>(data.size());
        return rsicv::makeReply(f.command, 0, {});
    }
    case Command::Read: {
        if (p.size() < 8) break;
        const size_t words = p[4] | (p[5] << 8);
        std::vector<uint8_t> data(words * 4);
        store_.read(get32(p, 0), data);
        if (knobs.readCutTo && data.size() > knobs.readCutTo) data.resize(knobs.readCutTo);
        return rsicv::makeReply(f.command, 0, data);
    }
    case Command::Identify:
        return rsicv::makeReply(f.command, 0, {kRsicvLoaderIdentity.begin(), kRsicvLoaderIdentity.end()});
    case Command::Start:
        if (p.size() < 4) break;
        startedAt_ = get32(p, 0);
        return rsicv::makeReply(f.command, 0, {});
    }
    return rsicv::makeReply(f.command, 1, {});
}

std::vector<PtyModel::Reply> RsicvLoader::received(std::span<const uint8_t> bytes) {
    std::vector<Reply> out;
    for (auto& r : receive(bytes)) out.push_back({std::move(r), knobs.lateReply});
    return out;
}

void RsicvLoader::reset() {
    std::lock_guard lock(mutex_);
    pending_.clear();
}

std::vector<RsicvLoader::JournalFrame> RsicvLoader::journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
}

std::vector<uint8_t> RsicvLoader::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void RsicvLoader::clearJournal() {
    std::lock_guard lock(mutex_);
    journal_.clear();
    received_.clear();
}

}  // namespace quenlor::sim
