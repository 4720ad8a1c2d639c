// An 80x25 colour text screen as the PC shows it: characters and colour of
// every cell, a cursor, wrapping at column 80 and scrolling at the bottom.
// Lines scrolled off the top are kept, so a whole report can be read back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct Cell {
    uint8_t ch = ' ';
    uint8_t color = 7;
};

class Screen {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;
    using Row = std::array<Cell, kColumns>;

    Screen();

    void put(uint8_t ch);  // at the cursor, advancing and wrapping
    void carriageReturn();
    void lineFeed();
    void newLine();  // carriage return and line feed
    void clearToEndOfLine();
    void setColor(uint8_t color) { color_ = color; }
    uint8_t color() const { return color_; }

    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    const Cell& cell(int row, int column) const { return rows_[row][column]; }

    // Row text without trailing blanks.
    std::string rowText(int row) const;
    // The 25 rows as they stand now.
    std::vector<std::string> visibleLines() const;
    // Every line written so far: the ones scrolled away, then the visible
    // rows down to the cursor's row; trailing blanks removed.
    std::vector<std::string> transcript() const;
    // The same lines with their cells, for colour checks.
    std::vector<Row> transcriptRows() const;

private:
    void scroll();
    static std::string textOf(const Row& row);

    std::vector<Row> rows_;
    std::vector<Row> scrolledOff_;
    int row_ = 0;
    int column_ = 0;
    uint8_t color_ = 7;
};

}  // namespace sim
