#include "sim/reportfile.h"

#include "machine/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {

namespace {

constexpr size_t kSector = reportSectorSize;

}  // namespace

ReportFile::~ReportFile() { abandon(); }

void ReportFile::abandon() {
    if (!file_.isOpen() || file_.inMemory()) return;
    // A run that never closed the file: what it wrote still goes in, as DOS
    // closes a program's files when it ends.
    if (heldNew_) {
        file_.seek(base_);
        file_.write(held_.data(), held_.size());
    }
    held_.clear();
    heldNew_ = false;
    file_.abandon();
}

void ReportFile::create() {
    held_.clear();
    heldNew_ = false;
    base_ = end_ = 0;
    file_.create();
}

// N bytes from base_: held ones, the last sector perhaps padded. What a
// disk too full for them holds goes in whole sectors; on any failure the
// file keeps the report's own bytes that landed, and ends there.
bool ReportFile::writeFromBase(const char* bytes, size_t n) {
    size_t fits = n;
    auto space = file_.space();
    if (space && base_ + n > *space) fits = *space > base_ ? (*space - base_) / kSector * kSector : 0;
    size_t landed = 0;
    file_.seek(base_);
    bool written = file_.write(bytes, fits, &landed);
    end_ = std::max(end_, base_ + std::min(landed, held_.size()));
    if (written && fits == n) return true;
    std::string reason = written ? std::strerror(ENOSPC) : file_.reason();
    file_.resize(end_);
    file_.fail("write", reason);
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
    if (held_.size() + n > reportBufferSize && !writeWholeSectors()) return;
    held_.append(bytes, n);
    heldNew_ = true;
}

void ReportFile::flush() {
    if (isOpen()) writePadded();
}

void ReportFile::commit() {
    if (!isOpen() || !writePadded()) return;
    file_.commit();
}

void ReportFile::close() {
    if (!isOpen() || !writePadded()) return;
    size_t end = base_ + held_.size();
    if (file_.size() > end && !file_.resize(end)) {
        file_.fail("write", file_.reason());
        return;
    }
    held_.clear();
    file_.close();
}

std::string ReportFile::contents() const {
    if (file_.inMemory() && file_.isOpen()) return file_.contents().substr(0, base_) + held_;
    return file_.contents();
}

}  // namespace sim
