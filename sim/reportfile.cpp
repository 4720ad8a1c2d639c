#include "sim/reportfile.h"

#include "machine/machine.h"
#include "sim/hostio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace sim {

namespace {

constexpr size_t kSector = reportSectorSize;

}  // namespace

ReportFile::~ReportFile() { abandon(); }

void ReportFile::abandon() {
    if (fd_ < 0) return;
    // A run that never closed the file: what it wrote still goes in, as DOS
    // closes a program's files when it ends.
    if (heldNew_ && ::lseek(fd_, static_cast<off_t>(base_), SEEK_SET) >= 0) {
        std::string reason;
        writeAll(fd_, held_.data(), held_.size(), reason);
    }
    held_.clear();
    heldNew_ = false;
    ::close(fd_);
    fd_ = -1;
}

std::string ReportFile::path() const { return directory_.empty() ? std::string(kName) : directory_ + "/" + kName; }

void ReportFile::fail(const std::string& verb, const std::string& reason) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    open_ = false;
    if (onFailure_) onFailure_("cannot " + verb + " " + path() + ": " + reason);
}

void ReportFile::create() {
    // A disk DOS cannot write never gets as far as the file.
    if (disk_ != Disk::ready) {
        fail("create", disk_ == Disk::writeProtected ? "write-protected disk" : "drive not ready");
        return;
    }
    created_ = true;
    held_.clear();
    heldNew_ = false;
    base_ = end_ = position_ = size_ = 0;
    commits_.clear();
    if (inMemory_) {
        memory_.clear();
        open_ = true;
        return;
    }
    fd_ = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) fail("create", std::strerror(errno));
}

bool ReportFile::writeAt(size_t offset, const char* bytes, size_t n) {
    if (inMemory_) {
        if (memory_.size() < offset + n) memory_.resize(offset + n, '\0');
        memory_.replace(offset, n, bytes, n);
    } else {
        std::string reason;
        size_t landed = 0;
        bool written = ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0 || (reason = std::strerror(errno), false);
        if (written) written = writeAll(fd_, bytes, n, reason, nullptr, &landed);
        if (!written) {
            // Some of it may be in, the held bytes from base_ on: the file
            // keeps the report's own bytes that landed, and ends there.
            if (hold_) {
                end_ = std::max(end_, std::min(offset + landed, base_ + held_.size()));
                if (::ftruncate(fd_, static_cast<off_t>(end_)) == 0) size_ = end_;
            }
            fail("write", reason);
            return false;
        }
    }
    if (offset + n > size_) size_ = offset + n;
    return true;
}

bool ReportFile::resize(size_t length) {
    if (inMemory_) {
        memory_.resize(length, '\0');
    } else if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        fail("write", std::strerror(errno));
        return false;
    }
    size_ = length;
    return true;
}

// N bytes from base_: held ones, the last sector perhaps padded. What a
// disk too full for them holds goes in whole sectors, and the file is cut
// where the report's own bytes then end.
bool ReportFile::writeFromBase(const char* bytes, size_t n) {
    size_t fits = n;
    if (space_ && base_ + n > *space_) fits = *space_ > base_ ? (*space_ - base_) / kSector * kSector : 0;
    if (!writeAt(base_, bytes, fits)) return false;
    end_ = std::max(end_, base_ + std::min(fits, held_.size()));
    if (fits == n) return true;
    if (resize(end_)) fail("write", std::strerror(ENOSPC));
    return false;
}

// The sectors held before the last one are on the disk: they go.
void ReportFile::dropWholeSectors() {
    size_t whole = held_.size() / kSector * kSector;
    held_.erase(0, whole);
    base_ += whole;
}

// The whole sectors held; the part of the last one stays for more.
bool ReportFile::writeWholeSectors() {
    size_t whole = held_.size() / kSector * kSector;
    if (whole == 0) return true;
    if (!writeFromBase(held_.data(), whole)) return false;
    dropWholeSectors();
    return true;
}

// Everything held, the last sector padded; its part stays held, to be
// written again with what follows it.
bool ReportFile::writePadded() {
    if (!heldNew_) return true;
    std::string sectors = held_;
    sectors.resize((held_.size() + kSector - 1) / kSector * kSector, kPadding);
    if (!writeFromBase(sectors.data(), sectors.size())) return false;
    dropWholeSectors();
    heldNew_ = false;
    return true;
}

void ReportFile::write(const char* bytes, size_t n) {
    if (!isOpen()) return;
    if (!hold_) {
        if (writeAt(position_, bytes, n)) position_ += n;
        return;
    }
    if (held_.size() + n > reportBufferSize && !writeWholeSectors()) return;
    held_.append(bytes, n);
    heldNew_ = true;
}

void ReportFile::truncate() {
    if (isOpen()) resize(position_);
}

void ReportFile::flush() {
    if (isOpen() && hold_) writePadded();
}

void ReportFile::commit() {
    if (!isOpen()) return;
    if (hold_ && !writePadded()) return;
    commits_.push_back(size_);
}

void ReportFile::close() {
    if (!isOpen()) return;
    if (hold_) {
        if (!writePadded()) return;
        size_t end = base_ + held_.size();
        if (size_ > end && !resize(end)) return;
        held_.clear();
    }
    if (inMemory_) {
        open_ = false;
        return;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("close", std::strerror(errno));
}

std::string ReportFile::contents() const {
    // Held or not, everything written, as the close leaves it.
    if (inMemory_) return open_ && hold_ ? memory_.substr(0, base_) + held_ : memory_;
    std::ifstream in(path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace sim
