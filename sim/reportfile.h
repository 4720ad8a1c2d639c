// The report file HDCPROBE.TXT, in the current directory or in memory.
// Writes are held as the DOS program holds them (up to reportBufferSize
// bytes) and go to the system at each commit and at the close, so that a
// failure shows at the same line in both runs, and before every key wait
// and delay, where Ctrl-C may end the run; what was written before a
// failure is in the file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sim {

class ReportFile {
public:
    static constexpr const char* kName = "HDCPROBE.TXT";

    ~ReportFile();

    // Keep the file in memory instead of the current directory (tests).
    void keepInMemory() { inMemory_ = true; }
    // Create it in this directory instead of the current one.
    void setDirectory(const std::string& dir) { directory_ = dir; }
    // Called with a one-line message (what failed, the file, the system's
    // reason) when creating, writing or closing fails.
    void setFailureHandler(std::function<void(const std::string&)> handler) { onFailure_ = std::move(handler); }

    void create();
    void write(const char* bytes, size_t n);
    // What is held goes to the system now: before a key wait or a delay, so
    // that a run ended there (Ctrl-C) keeps every line it showed.
    void flush();
    // Everything written so far goes to the system.
    void commit();
    // Writes go straight to the system, not held (an emulated DOS program
    // holds them itself, and DOS takes each write at once).
    void holdWrites(bool hold) { hold_ = hold; }
    // The run ends without a close: what is held is written if it can be.
    void abandon();
    void close();

    bool created() const { return created_; }
    bool isOpen() const { return fd_ >= 0 || (inMemory_ && open_); }
    // What the run wrote (in memory, or read back from the file).
    std::string contents() const;
    std::string path() const;
    // The file's length at each commit, in order.
    const std::vector<size_t>& commits() const { return commits_; }

private:
    void fail(const std::string& verb, const std::string& reason);
    bool writeHeld();

    bool inMemory_ = false;
    bool open_ = false;
    bool created_ = false;
    int fd_ = -1;
    std::string directory_;
    std::string memory_;
    std::string held_;
    bool hold_ = true;
    size_t length_ = 0;
    std::vector<size_t> commits_;
    std::function<void(const std::string&)> onFailure_;
};

}  // namespace sim
