#include "sim/screen.h"

namespace sim {

Screen::Screen() : rows_(kRows) {}

void Screen::put(uint8_t ch) {
    if (column_ >= kColumns) newLine();
    rows_[row_][column_] = Cell{ch, color_};
    ++column_;
    // The PC's teletype output moves to the next line as soon as the last
    // column is written.
    if (column_ >= kColumns) newLine();
}

void Screen::carriageReturn() { column_ = 0; }

void Screen::lineFeed() {
    if (row_ == kRows - 1)
        scroll();
    else
        ++row_;
}

void Screen::newLine() {
    carriageReturn();
    lineFeed();
}

// In light grey, as the DOS build clears: a blank shows no colour, and on
// a PC the cell at the cursor colours the row that a scroll brings in.
void Screen::clearToEndOfLine() {
    for (int c = column_; c < kColumns; ++c) rows_[row_][c] = Cell{' ', 7};
}

void Screen::scroll() {
    scrolledOff_.push_back(rows_.front());
    rows_.erase(rows_.begin());
    rows_.push_back(Row{});
}

std::string Screen::textOf(const Row& row) {
    std::string s;
    for (const Cell& c : row) s += static_cast<char>(c.ch);
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string Screen::rowText(int row) const { return textOf(rows_[row]); }

std::vector<std::string> Screen::visibleLines() const {
    std::vector<std::string> lines;
    for (const Row& r : rows_) lines.push_back(textOf(r));
    return lines;
}

std::vector<Screen::Row> Screen::transcriptRows() const {
    std::vector<Row> all = scrolledOff_;
    for (int r = 0; r <= row_; ++r) all.push_back(rows_[r]);
    return all;
}

std::vector<std::string> Screen::transcript() const {
    std::vector<std::string> lines;
    for (const Row& r : transcriptRows()) lines.push_back(textOf(r));
    return lines;
}

}  // namespace sim
