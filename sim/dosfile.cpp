/*
 * Keeps one output file, either in a string or behind a host descriptor, with the same pointer,
 * length and last error for both. Once create() succeeds, write() works from position_ until
 * close(). Failures pass through failed(), which only records them; fail() is the separate step
 * that gives the file up and tells the handler.
 */
#include "sim/dosfile.h"

#include "sim/hostio.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace sim {

std::string DosFile::path() const { return directory_.empty() ? std::string(kName) : directory_ + "/" + kName; }

void DosFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool DosFile::failed(int error, const std::string& reason) {
    error_ = error;
    reason_ = reason;
    return false;
}

void DosFile::fail(const std::string& verb, const std::string& reason, int status) {
    int error = error_;
    abandon();
    // abandon() closes only the descriptor, so a file kept in memory has to be marked closed here.
    open_ = false;
    error_ = error;
    if (onFailure_) onFailure_("cannot " + verb + " " + path() + ": " + reason, status);
}

std::string DosFile::reasonOf(int error) {
    if (error == kWriteProtected) return "write-protected disk";
    if (error == kNotReady) return "drive not ready";
    return std::strerror(error);
}

bool DosFile::create() {
    error_ = 0;
    // A disk DOS cannot write never gets as far as the file.
    if (disk_ != Disk::ready) {
        int error = disk_ == Disk::writeProtected ? kWriteProtected : kNotReady;
        return failed(error, reasonOf(error));
    }
    created_ = true;
    position_ = size_ = 0;
    commits_.clear();
    if (inMemory_) {
        memory_.clear();
        open_ = true;
        return true;
    }
    fd_ = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return failed(errno, std::strerror(errno));
    return true;
}

bool DosFile::write(const char* bytes, size_t n, size_t* landed) {
    if (landed) *landed = 0;
    if (!isOpen()) return failed(EBADF, std::strerror(EBADF));
    // A file already longer than the space can still be overwritten within its length. With space
    // 100, position 90 and n 20, 10 bytes fit: the inner call writes them, landed becomes 10 and
    // the error is ENOSPC.
    size_t room = space_ ? std::max(*space_, size_) : SIZE_MAX;
    if (room < position_ + n) {
        size_t fits = room > position_ ? room - position_ : 0;
        size_t done = 0;
        if (fits > 0 && !write(bytes, fits, &done)) {
            if (landed) *landed = done;
            return false;
        }
        if (landed) *landed = fits;
        return failed(ENOSPC, std::strerror(ENOSPC));
    }
    if (inMemory_) {
        // After a seek past the end the gap fills with zeros: size 10 and position 20 make bytes
        // 10 to 19 zero.
        if (memory_.size() < position_ + n) memory_.resize(position_ + n, '\0');
        memory_.replace(position_, n, bytes, n);
    } else {
        std::string reason;
        int error = 0;
        size_t done = 0;
        // seek() moves only position_, so the descriptor is placed anew before each write.
        if (::lseek(fd_, static_cast<off_t>(position_), SEEK_SET) < 0) return failed(errno, std::strerror(errno));
        bool written = writeAll(fd_, bytes, n, reason, &error, &done);
        if (landed) *landed = done;
        // Done before the result is checked, so a write that stops halfway still moves the pointer
        // past what landed.
        if (position_ + done > size_) size_ = position_ + done;
        position_ += done;
        if (!written) return failed(error, reason);
        return true;
    }
    if (landed) *landed = n;
    position_ += n;
    if (position_ > size_) size_ = position_;
    return true;
}

bool DosFile::resize(size_t length) {
    if (!isOpen()) return failed(EBADF, std::strerror(EBADF));
    if (inMemory_)
        memory_.resize(length, '\0');
    else if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
        return failed(errno, std::strerror(errno));
    size_ = length;
    return true;
}

bool DosFile::close() {
    if (!isOpen()) return true;
    if (inMemory_) {
        open_ = false;
        return true;
    }
    int fd = fd_;
    // Cleared before the close, so that isOpen() is false even if it fails and no later call
    // closes the same number again.
    fd_ = -1;
    if (::close(fd) != 0) return failed(errno, std::strerror(errno));
    return true;
}

std::string DosFile::contents() const {
    if (inMemory_) return memory_;
    std::ifstream in(path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace sim
