/*
 * Reads image files up to a size limit and judges from a few bytes what kind of ROM they look
 * like. readImageFile() turns what readFileStart() collects into an image or a reason, and
 * romShape() weighs the opening signature against the jump test. Nothing is kept between calls.
 */
#include "sim/images.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace sim {

bool readFileStart(const std::string& path, size_t limit, std::vector<uint8_t>& bytes, std::string& reason) {
    bytes.clear();
    // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if
    // none comes.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    const bool fifo = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    if (fifo) {
        // A writer waiting in its open() is woken by ours: a moment for it
        // to begin. Then a read that finds no data tells a writer that is
        // there (EAGAIN) from none (the end of the file).
        struct pollfd p {
            fd, POLLIN, 0
        };
        while (poll(&p, 1, 200) < 0 && errno == EINTR) {
        }
        uint8_t first = 0;
        ssize_t n;
        while ((n = read(fd, &first, 1)) < 0 && errno == EINTR) {
        }
        // No data and no hang-up means that no writer came. After a hang-up a writer has come and
        // gone, and the input counts as empty instead.
        if (n == 0 && !(p.revents & POLLHUP)) {
            close(fd);
            reason = "a FIFO that nothing is writing to";
            return false;
        }
        if (n == 1) bytes.push_back(first);
    }
    // From here reads wait for a slow writer; left non-blocking, they would fail with EAGAIN.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    uint8_t buf[65536];
    // Each read is kept whole, so the result can pass the limit by up to 65536 bytes: with limit
    // 8192, a first read of 65536 ends the loop.
    while (bytes.size() <= limit) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::string("cannot read: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    close(fd);
    return true;
}

std::optional<std::vector<uint8_t>> readImageFile(const std::string& path, size_t maxSize, std::string& reason,
                                                  std::vector<uint8_t>* tooLarge) {
    std::vector<uint8_t> bytes;
    if (!readFileStart(path, maxSize, bytes, reason)) return std::nullopt;
    if (bytes.empty()) {
        reason = "the file is empty";
        return std::nullopt;
    }
    if (bytes.size() > maxSize) {
        reason = "too large: its place holds at most " + std::to_string(maxSize) + (maxSize == 1 ? " byte" : " bytes");
        if (tooLarge) *tooLarge = std::move(bytes);
        return std::nullopt;
    }
    return bytes;
}

bool jumpsAtResetVector(const uint8_t* bytes, size_t n) {
    // Only the opcode is looked at: in an 8192-byte image, the byte at 8176. Under 16 bytes
    // nothing is read, so an empty image gives false.
    const uint8_t reset = n >= 16 ? bytes[n - 16] : 0;
    return reset == 0xEA || reset == 0xE9 || reset == 0xEB;
}

RomShape romShape(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    const bool signature = n >= 3 && bytes[0] == 0x55 && bytes[1] == 0xAA;
    const bool jump = jumpsAtResetVector(bytes.data(), n);
    // An image with both marks, or with none, is neither.
    if (signature && !jump) return RomShape::optionRom;
    if (jump && !signature) return RomShape::bios;
    return RomShape::neither;
}

}  // namespace sim
