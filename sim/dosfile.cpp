/*
 * Keeps one output file, as a string in memory or as a host file, with its own write position and
 * size. create() starts it empty; write() and resize() need it open. When they fail they store the
 * error and return false, leaving the file open, while a failed create or close goes through
 * fail(), which ends the file and calls the handler.
 */
#include "sim/dosfile.h"

#include "sim/hostio.h"

#include <cerrno>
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

void DosFile::fail(const std::string& verb, const std::string& reason) {
    int error = error_;
    abandon();
    // The descriptor is closed and open_ is false before the handler runs.
    open_ = false;
    error_ = error;
    if (onFailure_) onFailure_("cannot " + verb + " " + path() + ": " + reason);
}

void DosFile::create() {
    error_ = 0;
    // A disk DOS cannot write never gets as far as the file.
    if (disk_ != Disk::ready) {
        // error_ stays 0 here, as no host call has failed.
        fail("create", disk_ == Disk::writeProtected ? "write-protected disk" : "drive not ready");
        return;
    }
    created_ = true;
    position_ = size_ = 0;
    commits_.clear();
    if (inMemory_) {
        memory_.clear();
        open_ = true;
        return;
    }
    fd_ = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error_ = errno;
        fail("create", std::strerror(error_));
    }
}

bool DosFile::write(const char* bytes, size_t n, size_t* landed) {
    if (landed) *landed = 0;
    if (!isOpen()) return failed(EBADF, std::strerror(EBADF));
    if (inMemory_) {
        // A position past the end leaves a gap of zeros: size 10, position 12 and 4 bytes give 16.
        if (memory_.size() < position_ + n) memory_.resize(position_ + n, '\0');
        memory_.replace(position_, n, bytes, n);
    } else {
        std::string reason;
        int error = 0;
        size_t done = 0;
        if (::lseek(fd_, static_cast<off_t>(position_), SEEK_SET) < 0) return failed(errno, std::strerror(errno));
        bool written = writeAll(fd_, bytes, n, reason, &error, &done);
        if (landed) *landed = done;
        // Bytes that landed count even when the write failed: 100 of 512 move the position by 100.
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
    // position_ stays where it was, even past the new end.
    size_ = length;
    return true;
}

void DosFile::close() {
    if (!isOpen()) return;
    if (inMemory_) {
        open_ = false;
        return;
    }
    int fd = fd_;
    // Cleared first, so that abandon() inside fail() does not close the same descriptor twice.
    fd_ = -1;
    if (::close(fd) != 0) {
        error_ = errno;
        fail("close", std::strerror(error_));
    }
}

std::string DosFile::contents() const {
    if (inMemory_) return memory_;
    // Reads by name, so it needs no open descriptor; a file that cannot be opened gives an empty
    // string.
    std::ifstream in(path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace sim
