/*
 * Cuts bytes arriving on the pseudo-terminal into emulator frames and hands each to the simulated
 * emulator, collecting its replies with their delays; a partial frame stays in pending_ until
 * later calls complete it.
 */
#include "pty_emulator_server.h"

namespace quenlor::sim {

std::vector<PtyModel::Reply> PtyEmulatorServer::Model::received(std::span<const uint8_t> bytes) {
    std::vector<Reply> replies;
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    for (;;) {
        const std::optional<size_t> length = EmulatorSim::frameLength(pending_.data(), pending_.size());
        if (!length) {  // not a frame the emulator knows: log it and drop what came
            // The reply to an unknown frame is discarded.
            sim_.comFrame(pending_);
            pending_.clear();
            break;
        }
        // Zero means the frame is incomplete; its bytes wait in pending_.
        if (*length == 0) break;
        std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<long>(*length));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(*length));
        // A silent emulator (nullopt) adds no reply.
        if (std::optional<EmulatorSim::PortReply> reply = sim_.comFrame(frame))
            replies.push_back({std::move(reply->bytes), reply->delay});
    }
    return replies;
}

}  // namespace quenlor::sim
