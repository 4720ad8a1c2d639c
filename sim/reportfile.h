// The host's report file HDCPROBE.TXT (a DosFile underneath).
// Writes are held as the DOS program holds them (up to reportBufferSize
// bytes) and go to the system as it hands them to DOS: whole sectors from
// the start of the sector where the file ends, and at each commit, at
// each key wait and at the close everything, the last sector padded with
// 1Ah, which the close cuts away. So the file holds the same bytes at each
// commit. On a disk too full for a write, what fits goes in whole sectors
// and the file is cut at the report's own end, as the DOS program leaves
// it.
// Where the two differ: what is held also goes out, padded, before every
// other delay (the 100 ms pauses around section 5's resets), which the
// DOS program does not do. On the host Ctrl-C ends the process in a delay
// at once, and the file must keep every line shown; under DOS the break
// is seen only at the next key wait, which writes first. So on a disk that
// fills during section 5's first three steps, the host's run fails at the
// pause after the step that filled it, and the DOS program at the commit
// of step 5's wait: the file keeps the same whole sectors of the report,
// and the failure's line stands lower on the DOS screen.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/dosfile.h"

namespace sim {

class ReportFile {
public:
    static constexpr const char* kName = DosFile::kName;
    static constexpr char kPadding = 0x1A;
    using Disk = DosFile::Disk;

    ~ReportFile();

    // The file underneath, written as each write comes: what an emulated
    // DOS program writes, holding its writes itself.
    DosFile& file() { return file_; }
    const DosFile& file() const { return file_; }

    // Keep the file in memory instead of the current directory (tests).
    void keepInMemory() { file_.keepInMemory(); }
    bool inMemory() const { return file_.inMemory(); }
    // Create it in this directory instead of the current one.
    void setDirectory(const std::string& dir) { file_.setDirectory(dir); }
    // Called with a one-line message (what failed, the file, the system's
    // reason) when creating, writing or closing fails.
    void setFailureHandler(std::function<void(const std::string&)> handler) { file_.setFailureHandler(std::move(handler)); }
    // A disk that cannot be written: the create fails (tests).
    void setDisk(Disk disk) { file_.setDisk(disk); }
    Disk disk() const { return file_.disk(); }
    // The most the file may hold, as on a disk with that much free (tests).
    void setSpace(std::optional<size_t> bytes) { file_.setSpace(bytes); }
    std::optional<size_t> space() const { return file_.space(); }

    void create();
    void write(const char* bytes, size_t n);
    // What is held goes to the system now, padded: before a key wait or a
    // delay, so that a run ended there (Ctrl-C) keeps every line it showed.
    void flush();
    // Everything written so far goes to the system.
    void commit();
    // The run ends without a close: what is held is written if it can be.
    void abandon();
    void close();

    bool created() const { return file_.created(); }
    bool isOpen() const { return file_.isOpen(); }
    // What the run wrote (in memory, or read back from the file), what is
    // held included, as the close leaves it.
    std::string contents() const;
    std::string path() const { return file_.path(); }
    // The file's length at each commit, its padding included, in order.
    const std::vector<size_t>& commits() const { return file_.commits(); }

private:
    bool writeFromBase(const char* bytes, size_t n);
    void dropWholeSectors();
    bool writeWholeSectors();
    bool writePadded();

    DosFile file_;
    // Held: the bytes from base_ (a sector's start) on, the part of the
    // last sector already written and what is new.
    std::string held_;
    size_t base_ = 0;
    size_t end_ = 0;  // where the report's own bytes on the disk end
    bool heldNew_ = false;
};

}  // namespace sim
