#include "sim/reportfile.h"

#include "machine/machine.h"
#include "sim/hostio.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace sim {

ReportFile::~ReportFile() { abandon(); }

void ReportFile::abandon() {
    if (fd_ < 0) return;
    // A run that never closed the file: what it wrote still goes in, as DOS
    // closes a program's files when it ends.
    std::string reason;
    writeAll(fd_, held_.data(), held_.size(), reason);
    held_.clear();
    ::close(fd_);
    fd_ = -1;
}

std::string ReportFile::path() const {
    return directory_.empty() ? std::string(kName) : directory_ + "/" + kName;
}

void ReportFile::fail(const std::string& verb, const std::string& reason) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    open_ = false;
    if (onFailure_) onFailure_("cannot " + verb + " " + path() + ": " + reason);
}

void ReportFile::create() {
    created_ = true;
    held_.clear();
    length_ = 0;
    commits_.clear();
    if (inMemory_) {
        memory_.clear();
        open_ = true;
        return;
    }
    fd_ = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) fail("create", std::strerror(errno));
}

void ReportFile::write(const char* bytes, size_t n) {
    if (!isOpen()) return;
    length_ += n;
    if (inMemory_) {
        memory_.append(bytes, n);
        return;
    }
    if (held_.size() + n > reportBufferSize && !writeHeld()) return;
    held_.append(bytes, n);
    if (!hold_) writeHeld();
}

void ReportFile::flush() {
    if (fd_ >= 0) writeHeld();
}

bool ReportFile::writeHeld() {
    if (held_.empty()) return true;
    std::string reason;
    bool written = writeAll(fd_, held_.data(), held_.size(), reason);
    held_.clear();
    if (!written) fail("write", reason);
    return written;
}

void ReportFile::commit() {
    if (!isOpen()) return;
    if (!inMemory_ && !writeHeld()) return;
    commits_.push_back(length_);
}

void ReportFile::close() {
    if (inMemory_) {
        open_ = false;
        return;
    }
    if (fd_ < 0 || !writeHeld()) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("close", std::strerror(errno));
}

std::string ReportFile::contents() const {
    if (inMemory_) return memory_;
    std::ifstream in(path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace sim
