// The bench's side of the HEX timing: a converter built from the product's
// own HEX reader and writer, run as a whole process like objcopy.
//
//   hex_convert to-bin IN.hex OUT.bin BASE SIZE   (32-bit addresses from BASE
//                                                  into a SIZE-byte image)
//   hex_convert to-hex IN.bin OUT.hex BASE
//   hex_convert fill OUT BYTES                    (BYTES of text, no HEX work)
//   hex_convert start                             (start-up alone)
//
// The binary is written up to the highest byte the HEX file placed, as
// objcopy -O binary does for an image starting at BASE.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "programmer/core/image_file.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: hex_convert to-bin IN OUT BASE SIZE | to-hex IN OUT BASE | fill OUT BYTES | start\n");
    return 2;
}

int failed(const std::string& why) {
    std::fprintf(stderr, "hex_convert: %s\n", why.c_str());
    return 1;
}

// The input binary, mapped rather than read: the writer only reads it once,
// and a copy would cost the converter as much as a third of its time.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            error_ = "cannot open " + path + ": " + std::strerror(errno);
        } else if (st.st_size > 0) {
            size_ = static_cast<size_t>(st.st_size);
            void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (at == MAP_FAILED) {
                error_ = "cannot map " + path + ": " + std::strerror(errno);
                size_ = 0;
            } else {
                data_ = static_cast<const uint8_t*>(at);
            }
        }
        if (fd >= 0) ::close(fd);
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::string error_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "start")) return 0;
    if (argc < 4) return usage();
    const std::string mode = argv[1];
    const std::string in = argv[2];
    const std::string out = argv[3];
    const auto base = static_cast<uint32_t>(argc > 4 ? std::strtoul(argv[4], nullptr, 0) : 0);
    quenlor::CHexFile hex;
    if (mode == "to-bin" && argc == 6) {
        std::vector<uint8_t> image(std::strtoull(argv[5], nullptr, 0), 0xFF);
        const size_t end = hex.Read32(image, in, base);
        if (end == 0) return failed(hex.LastError().describe());
        std::string why;
        if (!quenlor::writeFileAtomically(out, std::string_view(reinterpret_cast<const char*>(image.data()), end), &why))
            return failed(why);
        return 0;
    }
    if (mode == "to-hex" && argc == 5) {
        const MappedFile input(in);
        if (!input.ok()) return failed(input.error());
        if (!hex.Write32(input.bytes(), out, base, std::nullopt)) return failed(hex.LastError().describe());
        return 0;
    }
    if (mode == "fill" && argc == 4) {
        // What any writer of that text pays: the bytes through the same
        // atomic writer in the HEX writer's pieces of 256 KB.
        const size_t bytes = std::strtoull(argv[3], nullptr, 0);
        const std::string piece(std::min(bytes, size_t{256} << 10), ':');
        quenlor::AtomicFileWriter file(argv[2]);
        for (size_t done = 0; done < bytes; done += piece.size())
            file.write(std::string_view(piece).substr(0, std::min(piece.size(), bytes - done)));
        return file.commit() ? 0 : failed(file.error());
    }
    return usage();
}
