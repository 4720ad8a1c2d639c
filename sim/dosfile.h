// HDCPROBE.TXT as DOS keeps it for a program: a file in the current
// directory (or another, or in memory), written at its pointer as each
// write comes, on a disk that may be write-protected, absent or full.
// The probe's report file (report/reportFile.cpp) on the host and the
// emulated DOS program's file are this.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class DosFile {
public:
    static constexpr const char* kName = "HDCPROBE.TXT";

    // The disk the file goes on, as DOS would find it.
    enum class Disk { ready, writeProtected, notReady };
    // The errors of such a disk, beside the system's error numbers.
    enum : int { kWriteProtected = 0x1000, kNotReady = 0x1001 };

    ~DosFile() { abandon(); }

    // Keep the file in memory instead of the current directory (tests).
    void keepInMemory() { inMemory_ = true; }
    bool inMemory() const { return inMemory_; }
    // Create it in this directory instead of the current one.
    void setDirectory(const std::string& dir) { directory_ = dir; }
    // Called with a one-line message (what failed, the file, the reason)
    // and the run's exit status when the file is given up (fail).
    void setFailureHandler(std::function<void(const std::string&, int)> handler) { onFailure_ = std::move(handler); }
    // A disk that cannot be written: the create fails (tests).
    void setDisk(Disk disk) { disk_ = disk; }
    Disk disk() const { return disk_; }
    // The most the file may hold, as on a disk with that much free (tests):
    // a write puts in what fits and fails as the system's would (ENOSPC).
    void setSpace(std::optional<size_t> bytes) { space_ = bytes; }
    std::optional<size_t> space() const { return space_; }

    // Each of these gives false on a failure and keeps its error and reason.
    bool create();
    // N bytes at the pointer, which moves past them. On a failure the file
    // stays open, with what landed (landed: how many) in it.
    bool write(const char* bytes, size_t n, size_t* landed = nullptr);
    void seek(size_t offset) { position_ = offset; }
    size_t position() const { return position_; }
    size_t size() const { return size_; }
    // The file ends at LENGTH; false and the reason kept on a failure.
    bool resize(size_t length);
    // Its directory entry is brought up to date: the length is noted.
    void commit() { commits_.push_back(size_); }
    bool close();
    // Given up: closed, the handler told, with the exit status the run
    // ends with.
    void fail(const std::string& verb, const std::string& reason, int status);
    // The run ends without a close.
    void abandon();

    bool created() const { return created_; }
    bool isOpen() const { return fd_ >= 0 || (inMemory_ && open_); }
    // The error (a system's error number, or the disk's) and the reason of
    // the last failure.
    int error() const { return error_; }
    const std::string& reason() const { return reason_; }
    static std::string reasonOf(int error);
    // What the run wrote (in memory, or read back from the file).
    std::string contents() const;
    std::string path() const;
    // The file's length at each commit, in order.
    const std::vector<size_t>& commits() const { return commits_; }

private:
    bool failed(int error, const std::string& reason);

    bool inMemory_ = false;
    bool open_ = false;
    bool created_ = false;
    int fd_ = -1;
    std::string directory_;
    std::string memory_;
    size_t position_ = 0;
    size_t size_ = 0;
    std::vector<size_t> commits_;
    Disk disk_ = Disk::ready;
    std::optional<size_t> space_;
    int error_ = 0;
    std::string reason_;
    std::function<void(const std::string&, int)> onFailure_;
};

}  // namespace sim
