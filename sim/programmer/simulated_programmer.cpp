/*
 * Implements the simulated programmer's memories, its bus identity and its report transport. Both
 * memories read 0xFF where nothing was written: ByteMemory has a fixed size, while SparseMemory
 * keeps 1024-byte pages sorted by base and creates them only on write. A write() checks the
 * report, takes the first matching scripted fault, asks the handlers newest-first for the current
 * firmware mode, distorts the first reply as the fault says, and queues the replies with ready
 * times on the Clock. A read() hands them out in order, sleeping on that Clock for latency or
 * time-out. All state sits under one recursive mutex, and change listeners are called only after
 * it is released.
 */
#include "sim/programmer/simulated_programmer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "protocol/corvix_protocol.h"
#include "sim/programmer/flash_link_chip.h"
#include "sim/programmer/standard_handlers.h"

namespace quenlor::sim {

namespace proto = corvix::protocol;

// ---------------------------------------------------------------- memories

bool ByteMemory::write(uint64_t address, std::span<const uint8_t> data) {
    // Comparing against `size - address` instead of adding `address + data.size()` means a huge
    // address or length cannot wrap around. A write lands whole or not at all: with size 16 and
    // address 10, six bytes fit but seven are refused.
    if (address > bytes_.size() || data.size() > bytes_.size() - address) return false;
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(address));
    return true;
}

bool ByteMemory::read(uint64_t address, std::span<uint8_t> out) const {
    // Unlike write, only the start must lie inside. With size 16, address 12 and an 8-byte `out`,
    // `inside` is 4 and the last four bytes come back as 0xFF.
    if (address >= bytes_.size()) return false;
    const size_t inside = std::min<uint64_t>(out.size(), bytes_.size() - address);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(address), inside, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(inside), out.end(), uint8_t{0xFF});
    return true;
}

void ByteMemory::erase(uint64_t address, size_t length) {
    // A start past the end is ignored, and the length is clamped to the end.
    if (address >= bytes_.size()) return;
    const size_t n = std::min<uint64_t>(length, bytes_.size() - address);
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(address), n, uint8_t{0xFF});
}

std::vector<uint8_t>* SparseMemory::page(uint64_t base, bool create) {
    // Binary search over the pages sorted by base. Inserting at the lower_bound position keeps
    // them sorted, and callers pass a page-aligned base.
    auto it = std::lower_bound(pages_.begin(), pages_.end(), base,
                               [](const auto& p, uint64_t b) { return p.first < b; });
    if (it != pages_.end() && it->first == base) return &it->second;
    if (!create) return nullptr;
    return &pages_.insert(it, {base, std::vector<uint8_t>(kPage, 0xFF)})->second;
}

const std::vector<uint8_t>* SparseMemory::page(uint64_t base) const {
    // The const lookup never creates a page, so reads do not make the memory grow.
    auto it = std::lower_bound(pages_.begin(), pages_.end(), base,
                               [](const auto& p, uint64_t b) { return p.first < b; });
    return it != pages_.end() && it->first == base ? &it->second : nullptr;
}

// Page by page: the fault matrix reads and compares whole areas after every run.
void SparseMemory::write(uint64_t address, std::span<const uint8_t> data) {
    // Chunks never cross a page. Writing 10 bytes at 1020 copies 4 bytes into page 0 at offset
    // 1020, then 6 bytes into page 1024 at offset 0.
    for (size_t done = 0; done < data.size();) {
        const uint64_t a = address + done;
        const size_t offset = a % kPage;
        const size_t n = std::min<size_t>(kPage - offset, data.size() - done);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(done), n,
                    page(a - offset, true)->begin() + static_cast<std::ptrdiff_t>(offset));
        done += n;
    }
}

void SparseMemory::read(uint64_t address, std::span<uint8_t> out) const {
    for (size_t done = 0; done < out.size();) {
        const uint64_t a = address + done;
        const size_t offset = a % kPage;
        const size_t n = std::min<size_t>(kPage - offset, out.size() - done);
        const auto to = out.begin() + static_cast<std::ptrdiff_t>(done);
        // Pages never written read as 0xFF without being created.
        if (const auto* p = page(a - offset)) std::copy_n(p->begin() + static_cast<std::ptrdiff_t>(offset), n, to);
        else std::fill_n(to, n, uint8_t{0xFF});
        done += n;
    }
}

uint8_t SparseMemory::at(uint64_t address) const {
    const auto* p = page(address - address % kPage);
    return p ? (*p)[address % kPage] : 0xFF;
}

void SparseMemory::erase(uint64_t address, uint64_t length) {
    // The end saturates at UINT64_MAX so address plus length cannot wrap. Erased pages stay
    // allocated and filled with 0xFF; only eraseAll drops them.
    const uint64_t end = length > UINT64_MAX - address ? UINT64_MAX : address + length;
    for (auto& [base, bytes] : pages_) {
        // Pages wholly outside [address, end) are skipped. Erasing 100 bytes at 1500 touches page
        // 1024 with from = 476 and to = min(1024, 1600 - 1024) = 576.
        if (base >= end || base + (kPage - 1) < address) continue;
        const uint64_t from = std::max(base, address) - base;
        const uint64_t to = std::min<uint64_t>(kPage, end - base);
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to),
                  uint8_t{0xFF});
    }
}

// ---------------------------------------------------------------- helpers

std::vector<uint8_t> replyByte(uint8_t first) {
    // Every reply is padded with zeros to a full input report.
    std::vector<uint8_t> r(proto::kInputReportSize, 0);
    r[0] = first;
    return r;
}

std::vector<uint8_t> replyText(std::string_view text) {
    std::vector<uint8_t> r(proto::kInputReportSize, 0);
    // Text longer than a report is cut; text that fills the report has no terminating zero.
    std::copy_n(text.begin(), std::min(text.size(), r.size()), r.begin());
    return r;
}

// ---------------------------------------------------------------- programmer

SimulatedProgrammer::SimulatedProgrammer(ProgrammerKind kind, std::string serial, Clock* clock)
    : kind_(kind), serial_(std::move(serial)), clock_(clock) {
    const bool link = kind == ProgrammerKind::Link;
    // The versions the shipped setting.ini accepts.
    firmwareVersion = link ? "LINK_V1.0.0" : "TQ_V1.0.0";
    iapVersion = link ? "LINK_IAP V2.0" : "TQ_IAP V2.0";
    // A stable id per serial number, so two simulated devices differ.
    uint32_t h = 2166136261u;
    for (char c : serial_) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    for (size_t i = 0; i < uid.size(); ++i) {
        h = h * 1103515245u + 12345u;
        uid[i] = static_cast<uint8_t>(h >> 16);
    }
    // The standard handlers go in first. Since the newest handler is asked first, FlashLinkChip
    // outranks them, and any handler a test adds later outranks FlashLinkChip.
    for (auto& handler : standardHandlers()) handlers_.push_back(std::move(handler));
    // The probe drives a Flash chip itself; a test may put its own chip in front.
    if (link) handlers_.push_back(std::make_shared<FlashLinkChip>());
}

SimulatedProgrammer::~SimulatedProgrammer() = default;

uint16_t SimulatedProgrammer::vendorId() const {
    return kind_ == ProgrammerKind::Link ? proto::kLinkVendorId : proto::kTqVendorId;
}

uint16_t SimulatedProgrammer::productId() const { return proto::kProductId; }

FirmwareMode SimulatedProgrammer::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

void SimulatedProgrammer::setMode(FirmwareMode mode) {
    {
        std::lock_guard lock(mutex_);
        restartMode_ = mode;
        detachLocked();
    }
    notifyChange();
}

std::string SimulatedProgrammer::path() const {
    std::lock_guard lock(mutex_);
    char text[96];
    if (mode_ == FirmwareMode::BootLoader) {
        // %.16s cuts the serial so the boot-loader path, "sim-boot#" plus at most 16 characters,
        // stays under 32 characters.
        std::snprintf(text, sizeof text, "sim-boot#%.16s", serial_.c_str());
    } else {
        std::snprintf(text, sizeof text, "sim#vid_%04X&pid_%04X#bus0-port1#sn_%s", vendorId(), productId(),
                      serial_.c_str());
    }
    return text;
}

bool SimulatedProgrammer::plugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

void SimulatedProgrammer::plug() {
    {
        std::lock_guard lock(mutex_);
        // Plugging twice notifies only once.
        if (plugged_) return;
        plugged_ = true;
    }
    notifyChange();
}

void SimulatedProgrammer::unplug() {
    {
        std::lock_guard lock(mutex_);
        // Unplugging also closes the device and drops queued replies, so reads return -1 until the
        // device is plugged and opened again; the firmware mode is kept.
        if (!plugged_) return;
        plugged_ = false;
        open_ = false;
        replies_.clear();
    }
    notifyChange();
}

void SimulatedProgrammer::setChangeListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void SimulatedProgrammer::notifyChange() {
    // The listener is copied under the lock and called outside it, so replacing it while it runs
    // does not touch the copy being called.
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    if (listener) listener();
}

void SimulatedProgrammer::detachLocked() {
    // The caller holds mutex_. plugged_ is left alone: the device stays on the bus but must be
    // opened again.
    open_ = false;
    replies_.clear();
    restartPending_ = false;
    mode_ = restartMode_;
}

// Opening is refused while unplugged, and reopening discards stale replies.
bool SimulatedProgrammer::open() {
    std::lock_guard lock(mutex_);
    if (!plugged_) return false;
    open_ = true;
    replies_.clear();
    return true;
}

void SimulatedProgrammer::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    replies_.clear();
}

bool SimulatedProgrammer::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void SimulatedProgrammer::addHandler(std::shared_ptr<CommandHandler> handler) {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
}

void SimulatedProgrammer::setReplyLatency(std::chrono::milliseconds latency) {
    std::lock_guard lock(mutex_);
    latency_ = latency;
}

void SimulatedProgrammer::scriptFault(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void SimulatedProgrammer::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void SimulatedProgrammer::restartAfterReply(FirmwareMode next) {
    std::lock_guard lock(mutex_);
    restartPending_ = true;
    restartMode_ = next;
}

void SimulatedProgrammer::whileIdle(const std::function<void()>& change) {
    std::lock_guard lock(mutex_);
    change();
}

void SimulatedProgrammer::keepJournal(bool keep) {
    std::lock_guard lock(mutex_);
    keepJournal_ = keep;
    // Turning the journal off also discards what it held.
    if (!keep) journal_ = {};
}

void SimulatedProgrammer::requireJournal() const {
    if (!keepJournal_) throw std::logic_error("the simulated programmer keeps no journal: call keepJournal() first");
}

// Called with mutex_ held; does nothing unless the journal is kept.
void SimulatedProgrammer::record(JournalEntry entry) {
    if (keepJournal_) journal_.push_back(std::move(entry));
}

std::vector<JournalEntry> SimulatedProgrammer::journal() const {
    std::lock_guard lock(mutex_);
    requireJournal();
    return journal_;
}

std::vector<std::vector<uint8_t>> SimulatedProgrammer::requests() const {
    std::lock_guard lock(mutex_);
    requireJournal();
    std::vector<std::vector<uint8_t>> out;
    for (const auto& e : journal_)
        if (e.kind == JournalEntry::Kind::Write) out.push_back(e.bytes);
    return out;
}

void SimulatedProgrammer::clearJournal() {
    std::lock_guard lock(mutex_);
    journal_.clear();
}

bool SimulatedProgrammer::write(const uint8_t* report, size_t size, std::chrono::milliseconds timeout) {
    bool restartNow = false;
    {
        std::lock_guard lock(mutex_);
        // The entry is built before any check so that refused reports are journalled with ok
        // false.
        JournalEntry entry{JournalEntry::Kind::Write, std::vector<uint8_t>(report, report + size), timeout, false};
        // Reports carry no numbered id; anything else is refused like hidraw would.
        const bool wellFormed = size >= 1 && size <= proto::kOutputReportSize && report[0] == 0;
        // Refusals here leave the scripted faults untouched.
        if (!plugged_ || !open_ || !wellFormed) {
            record(std::move(entry));
            return false;
        }
        Message message{};
        // Message starts zeroed, so a short report leaves zeros in the bytes it did not cover.
        std::copy(report + 1, report + size, message.begin());

        const Fault* fault = nullptr;
        // Only the first fault with hits left whose matcher accepts (or which has none) is taken.
        // A fault whose count reaches zero stays in the list but is never taken again.
        for (auto& f : faults_) {
            if (f.count > 0 && (!f.match || f.match(message))) {
                --f.count;
                fault = &f;
                break;
            }
        }
        // WriteFails has used up its hit, but no handler ever sees the request.
        if (fault && fault->kind == FaultKind::WriteFails) {
            record(std::move(entry));
            return false;
        }
        entry.ok = true;
        record(std::move(entry));

        std::vector<std::vector<uint8_t>> replies;
        // Only handlers of the current firmware mode are asked, and the first to return true ends
        // the search. If none answers, `replies` stays empty and the request goes unanswered.
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
            if ((*it)->mode() == mode_ && (*it)->handle(*this, message, replies)) break;
        }
        // Only the first reply is distorted. A fault taken on a request with no reply is still
        // spent.
        if (fault && !replies.empty()) {
            auto& first = replies.front();
            switch (fault->kind) {
            case FaultKind::NoReply:
                replies.clear();
                break;
            case FaultKind::WrongAck:
                first[0] ^= 0x01;
                break;
            case FaultKind::Garbage: {
                // The noise is the same on every call because the seed is fixed. The resize pads a
                // shorter answer to a full report of noise.
                uint32_t x = 0x9E3779B9u;
                for (auto& b : first) {
                    x = x * 1664525u + 1013904223u;
                    b = static_cast<uint8_t>(x >> 24);
                }
                first.resize(proto::kInputReportSize);
                first[0] = 0xA5;  // never an acknowledge of any firmware
                break;
            }
            case FaultKind::ShortReply:
                // A shortLength above the reply's size leaves the reply whole; a shortLength of 0
                // leaves it empty.
                first.resize(std::min(first.size(), fault->shortLength));
                break;
            default:
                break;
            }
        }
        // Every reply of this request becomes ready at the same moment, now plus the latency.
        const auto now = clock().monotonic();
        // Holds cover only this request. Holds naming an index past the last reply are dropped,
        // and if two name the same index the later one wins.
        const auto holds = std::exchange(replyHolds_, {});
        for (size_t i = 0; i < replies.size(); ++i) {
            PendingReply pending{std::move(replies[i]), now + latency_, false, false};
            for (const auto& [index, reads] : holds)
                if (index == i) pending.emptyReads = reads;
            if (i == 0 && fault && fault->kind == FaultKind::LateReply) pending.holdUntilTimeout = true;
            replies_.push_back(std::move(pending));
        }
        // With nothing queued, the restart detaches at once. Otherwise the last reply of this
        // request carries it, so the detach happens once that reply is read.
        if (restartPending_) {
            if (replies.empty()) {
                detachLocked();
                restartNow = true;
            } else {
                replies_.back().restartAfter = true;
                restartPending_ = false;
            }
        }
    }
    // The listener is called only after the lock is released.
    if (restartNow) notifyChange();
    return true;
}

int SimulatedProgrammer::read(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!open_) {
        record({JournalEntry::Kind::Read, {}, timeout, false});
        return -1;
    }
    const auto now = clock().monotonic();
    // A held reply costs one empty read per emptyReads count, whatever the clock says.
    const bool held = !replies_.empty() && replies_.front().emptyReads > 0;
    if (held) --replies_.front().emptyReads;
    // Each of these cases returns 0 after sleeping for the caller's whole time-out. Example: with
    // 50 ms latency, a 20 ms read at t0 returns 0; a 30 ms read at t0+20 then finds the reply
    // ready by t0+50 and delivers it after waiting 30 ms.
    if (held || replies_.empty() || replies_.front().holdUntilTimeout || replies_.front().ready > now + timeout) {
        if (!replies_.empty() && replies_.front().holdUntilTimeout) {
            // It arrives the moment the caller gives up.
            replies_.front().holdUntilTimeout = false;
            replies_.front().ready = now + timeout;
        }
        record({JournalEntry::Kind::Read, {}, timeout, false});
        lock.unlock();
        if (timeout.count() > 0) clock().sleepFor(timeout);
        return 0;
    }
    // The lock is released during the wait so other callers can write or close meanwhile. After
    // relocking, a closed device gives -1 and an emptied queue gives 0.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(replies_.front().ready - now);
    if (wait.count() > 0) {
        lock.unlock();
        clock().sleepFor(wait);
        lock.lock();
        if (!open_ || replies_.empty()) return open_ ? 0 : -1;
    }
    PendingReply reply = std::move(replies_.front());
    replies_.pop_front();
    // Bytes beyond `size` are dropped, and a shorter reply returns a smaller count; this is how
    // ShortReply reaches the caller.
    const size_t n = std::min(size, reply.bytes.size());
    std::copy_n(reply.bytes.begin(), n, buffer);
    record({JournalEntry::Kind::Read, std::vector<uint8_t>(buffer, buffer + n), timeout, true});
    // The detach comes only after the reply is delivered, and the listener is called after
    // unlocking.
    if (reply.restartAfter) {
        detachLocked();
        lock.unlock();
        notifyChange();
    }
    return static_cast<int>(n);
}

}  // namespace quenlor::sim
