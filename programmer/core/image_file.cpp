#include "image_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "platform/intel_hex.h"
#include "platform/language.h"
#include "platform/own_texts.h"
#include "platform/paths.h"
#include "platform/string_util.h"
#include "programmer/core/log_output.h"

namespace quenlor {

namespace {

using intel_hex::Record;
using intel_hex::RecordType;

constexpr size_t kChunk = 16;
constexpr size_t kMaxLine = intel_hex::kDataLineChars;  // ':', the pairs, CR LF
// Text is read and written through one buffer of these sizes, so a large
// image never has its whole text in memory. A written piece is smaller: it
// stays in the cache between being formatted and being copied out by the
// file system.
constexpr size_t kPiece = size_t{1} << 20;
constexpr size_t kWritePiece = size_t{256} << 10;

// Walks the records of a HEX file up to its end-of-file record, in one pass
// over the text. Empty lines are skipped and leading blanks ignored; anything
// else must be a record that passes every check of the record parser.
// `onRecord(record, line)` returns false after setting `error` to stop the
// read. `ended` tells whether the end-of-file record was read.
template <class OnRecord>
bool forEachRecord(const std::string& path, ImageFileError& error, bool& ended, OnRecord&& onRecord) {
    ended = false;
    size_t lineNo = 0;
    bool ok = true;
    Record record;
    std::string reason;
    const auto walk = [&](std::string_view piece) {
        size_t pos = 0;
        std::string_view line;
        while (nextLine(piece, pos, line)) {
            ++lineNo;
            if (line.empty()) continue;
            size_t first = 0;
            if (line.front() != ':') {
                first = line.find_first_not_of(" \t\v\f");
                if (first == std::string_view::npos || line[first] != ':') {
                    error = {ownText(IDS_HEX_LINE_NOT_A_RECORD), lineNo};
                    ok = false;
                    return false;
                }
            }
            if (!intel_hex::parseRecord(line.substr(first), record, &reason)) {
                error = {reason, lineNo};
                ok = false;
                return false;
            }
            if (record.type == RecordType::EndOfFile) {
                ended = true;
                return false;
            }
            if (!onRecord(record, lineNo)) {
                ok = false;
                return false;
            }
        }
        return true;
    };
    std::string why;
    if (!readFileInPieces(path, walk, &why, kPiece)) {
        error = {why};
        return false;
    }
    return ok;
}

uint32_t addressValue(const Record& r) { return static_cast<uint32_t>(r.data[0] << 8 | r.data[1]); }

// Files of other tools may lack the end record, so such a file loads; but it
// may as well have been cut at a line end, and the user is told so.
size_t warnUnlessEnded(size_t placed, bool ended, const std::string& path) {
    if (placed != 0 && !ended)
        CLogOutput::Instance().PrintText(1, ownText(IDS_HEX_NO_END_RECORD, {path}));
    return placed;
}

// Whether every one of the `size` bytes at `at` equals the first, eight at
// a time: a call per record to a library compare costs the read more.
bool allAlike(const uint8_t* at, size_t size) {
    const uint64_t pattern = at[0] * uint64_t{0x0101010101010101};
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, at + i, sizeof word);
        if (word != pattern) return false;
    }
    for (; i < size; ++i)
        if (at[i] != at[0]) return false;
    return true;
}

// What a read overwrote, so that a failure can put the caller's buffer back
// without a second copy of the image. The bytes under a record are mostly one
// fill value: those are kept as a run, anything else byte for byte.
class UndoLog {
public:
    explicit UndoLog(std::span<uint8_t> buffer) : buffer_(buffer) {}

    // Places `data` at `offset` (inside the buffer), remembering what was there.
    void place(size_t offset, std::span<const uint8_t> data) {
        uint8_t* at = buffer_.data() + offset;
        const size_t size = data.size();
        if (size == 0) return;
        const bool uniform = allAlike(at, size);
        Saved* last = saved_.empty() ? nullptr : &saved_.back();
        if (uniform && last && last->uniform && last->value == at[0] && last->offset + last->size == offset) {
            last->size += size;
        } else if (uniform) {
            saved_.push_back({offset, size, true, at[0], 0});
        } else {
            saved_.push_back({offset, size, false, 0, bytes_.size()});
            bytes_.insert(bytes_.end(), at, at + size);
        }
        std::memcpy(at, data.data(), size);
    }

    // Puts every overwritten byte back, the latest first, so overlapping
    // records end with the oldest contents.
    void restore() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            uint8_t* at = buffer_.data() + it->offset;
            if (it->uniform)
                std::memset(at, it->value, it->size);
            else
                std::memcpy(at, bytes_.data() + it->from, it->size);
        }
    }

private:
    struct Saved {
        size_t offset;
        size_t size;
        bool uniform;
        uint8_t value;  // uniform: the one value
        size_t from;    // otherwise: where the bytes start in bytes_
    };
    std::span<uint8_t> buffer_;
    std::vector<Saved> saved_;
    std::vector<uint8_t> bytes_;
};

// Parses straight into the caller's buffer; a failure anywhere puts back what
// the parse overwrote, so the buffer is as it was.
template <class Parse>
size_t readRestoringOnFailure(std::span<uint8_t> buffer, Parse&& parse) {
    UndoLog undo(buffer);
    size_t end = 0;
    if (parse(undo, buffer.size(), end)) return end;
    undo.restore();
    return 0;
}

// Formats HEX records (CR LF line ends) into one piece of text and hands it
// to an atomic writer whenever it fills up.
class HexWriter {
public:
    HexWriter(const std::string& path, size_t imageSize)
        : file_(path), capacity_(std::min(kWritePiece, (imageSize / kChunk + 4) * kMaxLine)),
          piece_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

    void record(RecordType type, uint16_t offset, std::span<const uint8_t> data) {
        if (capacity_ - used_ < kMaxLine) flush();
        char* p = intel_hex::formatRecordInto(piece_.get() + used_, type, offset, data.data(), data.size());
        *p++ = '\r';
        *p++ = '\n';
        used_ = static_cast<size_t>(p - piece_.get());
    }

    // Data records of 16 bytes from `offset` on, within one 64 KB segment.
    void data(uint16_t offset, std::span<const uint8_t> bytes) {
        while (!bytes.empty()) {
            const size_t room = (capacity_ - used_) / kMaxLine * kChunk;
            if (room == 0) {
                flush();
                continue;
            }
            const size_t take = std::min(room, bytes.size());
            used_ = static_cast<size_t>(
                intel_hex::formatDataLinesInto(piece_.get() + used_, offset, bytes.data(), take) - piece_.get());
            offset = static_cast<uint16_t>(offset + take);
            bytes = bytes.subspan(take);
        }
    }

    void linearAddress(uint16_t upper) {
        const uint8_t value[] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
        record(RecordType::ExtendedLinearAddress, 0, value);
    }

    // Writes the end record and puts the file in place.
    bool finish(std::string& why) {
        record(RecordType::EndOfFile, 0, {});
        flush();
        if (file_.commit()) return true;
        why = file_.error();
        return false;
    }

private:
    void flush() {
        file_.write(std::string_view(piece_.get(), used_));
        used_ = 0;
    }

    AtomicFileWriter file_;
    const size_t capacity_;
    std::unique_ptr<char[]> piece_;
    size_t used_ = 0;
};

// Calls `emit(offset, run)` for every run of 16-byte chunks (the last one of
// the image may be shorter) none of which is made only of the blank.
template <class Emit>
void forEachRun(std::span<const uint8_t> image, std::optional<HexBlank> skipFill, Emit&& emit) {
    const size_t size = image.size();
    if (!skipFill) {
        if (size > 0) emit(0, image);
        return;
    }
    const auto blank = [&](size_t offset) {
        return skipFill->Covers(image.subspan(offset, std::min(kChunk, size - offset)));
    };
    for (size_t offset = 0; offset < size;) {
        size_t end = offset;
        while (end < size && !blank(end)) end = std::min(end + kChunk, size);
        if (end > offset) emit(offset, image.subspan(offset, end - offset));
        offset = end + kChunk;  // past the blank chunk
    }
}

}  // namespace

bool HexBlank::Covers(std::span<const uint8_t> chunk) const {
    for (size_t i = 0; i < chunk.size(); ++i)
        if (chunk[i] != (i % 2 ? high_ : low_)) return false;
    return true;
}

std::string ImageFileError::describe() const {
    return line ? ownText(IDS_HEX_AT_LINE, {std::to_string(line), message}) : message;
}

std::string hexStartAddressMessage(uint32_t base) {
    char text[96];
    std::snprintf(text, sizeof text, "hex文件code地址存在问题，起始地址应大于0x%08X", base);
    return text;
}

bool CPFile::fail(std::string message, size_t line) {
    error_ = {std::move(message), line};
    return false;
}

std::unique_ptr<CPFile> CPFile::Create(const std::string& path) {
    if (path.ends_with(".hex")) return std::make_unique<CHexFile>();
    if (path.ends_with(".bin")) return std::make_unique<CBinFile>();
    return nullptr;
}

size_t CHexFile::Read(std::span<uint8_t> buffer, const std::string& path, bool addr32, uint32_t base) {
    return addr32 ? Read32(buffer, path, base) : Read16(buffer, path);
}

bool CHexFile::Write(std::span<const uint8_t> image, const std::string& path, bool addr32, uint32_t base,
                     std::optional<HexBlank> skipFill) {
    return addr32 ? Write32(image, path, base, skipFill) : Write16(image, path, skipFill);
}

size_t CHexFile::Read16(std::span<uint8_t> buffer, const std::string& path) {
    error_ = {};
    bool ended = false;
    const size_t placed = readRestoringOnFailure(buffer, [&](UndoLog& out, size_t size, size_t& end) {
        return forEachRecord(path, error_, ended, [&](const Record& r, size_t line) {
            switch (r.type) {
                case RecordType::Data: {
                    const size_t offset = r.offset;
                    if (offset + r.data.size() > size) return fail(kHexBeyondRomMessage, line);
                    out.place(offset, {r.data.data(), r.data.size()});
                    end = std::max(end, offset + r.data.size());
                    return true;
                }
                case RecordType::ExtendedSegmentAddress:
                case RecordType::ExtendedLinearAddress:
                    // Folding such data onto low addresses would corrupt the image.
                    if (addressValue(r) != 0)
                        return fail(ownText(IDS_HEX_EXTENDED_IN_16BIT), line);
                    return true;
                default:
                    return true;
            }
        });
    });
    return warnUnlessEnded(placed, ended, path);
}

size_t CHexFile::Read32(std::span<uint8_t> buffer, const std::string& path, uint32_t base) {
    error_ = {};
    bool ended = false;
    const size_t placed = readRestoringOnFailure(buffer, [&](UndoLog& out, size_t size, size_t& end) {
        uint64_t upper = 0;
        uint64_t segment = 0;
        return forEachRecord(path, error_, ended, [&](const Record& r, size_t line) {
            if (r.type == RecordType::ExtendedLinearAddress) upper = uint64_t{addressValue(r)} << 16;
            // The whole 64 KB segment lies below the base (for a base on a
            // segment boundary: the upper address is below it).
            if (upper + 0x10000 <= base) return fail(hexStartAddressMessage(base), line);
            if (r.type == RecordType::ExtendedSegmentAddress) segment = uint64_t{addressValue(r)} << 4;
            if (r.type != RecordType::Data) return true;
            const uint64_t address = upper + segment + r.offset;
            if (address < base || address - base + r.data.size() > size) return fail(kHexBeyondRomMessage, line);
            const size_t offset = static_cast<size_t>(address - base);
            out.place(offset, {r.data.data(), r.data.size()});
            end = std::max(end, offset + r.data.size());
            return true;
        });
    });
    return warnUnlessEnded(placed, ended, path);
}

bool CHexFile::Write16(std::span<const uint8_t> image, const std::string& path, std::optional<HexBlank> skipFill) {
    error_ = {};
    if (image.size() > 0x10000) return fail(ownText(IDS_IMAGE_ABOVE_64K));
    HexWriter hex(path.ends_with(".hex") ? path : path + ".hex", image.size());
    hex.linearAddress(0);
    forEachRun(image, skipFill, [&](size_t offset, std::span<const uint8_t> run) {
        hex.data(static_cast<uint16_t>(offset), run);
    });
    std::string why;
    if (!hex.finish(why)) return fail(why);
    return true;
}

bool CHexFile::Write32(std::span<const uint8_t> image, const std::string& path, uint32_t base,
                       std::optional<HexBlank> skipFill) {
    error_ = {};
    if (uint64_t{base} + image.size() > uint64_t{1} << 32) return fail(ownText(IDS_IMAGE_ABOVE_4G));
    HexWriter hex(path, image.size());
    std::optional<uint32_t> upper;
    forEachRun(image, skipFill, [&](size_t offset, std::span<const uint8_t> run) {
        while (!run.empty()) {
            const uint32_t address = static_cast<uint32_t>(base + offset);
            if (upper != address >> 16) {
                upper = address >> 16;
                hex.linearAddress(static_cast<uint16_t>(*upper));
            }
            // Records keep the image's 16-byte grid; one that would cross
            // into the next 64 KB segment is split where that one begins.
            size_t take = std::min<size_t>(run.size(), 0x10000 - (address & 0xFFFF));
            if (offset % kChunk != 0) take = std::min(take, kChunk - offset % kChunk);
            hex.data(static_cast<uint16_t>(address), run.first(take));
            offset += take;
            run = run.subspan(take);
        }
    });
    std::string why;
    if (!hex.finish(why)) return fail(why);
    return true;
}

size_t CBinFile::Read(std::span<uint8_t> buffer, const std::string& path, bool, uint32_t) {
    error_ = {};
    std::string why;
    const std::optional<std::string> bytes = readFile(path, &why);
    if (!bytes) {
        fail(why);
        return 0;
    }
    if (bytes->size() > buffer.size()) {
        fail(ownText(IDS_IMAGE_FILE_TOO_LARGE));
        return 0;
    }
    std::copy(bytes->begin(), bytes->end(), buffer.begin());
    return bytes->size();
}

bool CBinFile::Write(std::span<const uint8_t> image, const std::string& path, bool, uint32_t,
                     std::optional<HexBlank>) {
    error_ = {};
    std::string why;
    if (!writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), &why))
        return fail(why);
    return true;
}

}  // namespace quenlor
