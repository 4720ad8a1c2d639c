// The DOS provider's console: the BIOS video services, and the text buffer
// of a known text mode.
#include "dos/provider.h"
#include "dos/video.h"
#include "machine/interrupts.h"

namespace {

void videoCall(union REGPACK& r) { intr(intVideo, &r); }

uint8_t consoleReady;
uint8_t videoPage;
uint8_t screenColumns = 80;
uint8_t screenRows = 25;
// Light grey on black, the colour DOS leaves the screen in.
uint8_t attribute = 0x07;

// Text goes straight into the text buffer of a known text mode, as fast
// as the adapter takes it: the BIOS's teletype costs about a millisecond a
// character on a CGA XT. textSegment is 0 in any other mode, which the
// teletype then writes.
uint16_t textSegment;
uint16_t pageOffset;
// An IBM CGA shows a write outside the retrace as snow.
uint8_t retraceWrites;
// Where the text goes next, and where the BIOS has its cursor.
uint8_t row;
uint8_t column;
uint8_t biosRow;
uint8_t biosColumn;

void prepareConsole() {
    if (consoleReady) return;
    union REGPACK r;
    clearRegisters(r);
    r.h.ah = videoGetMode;
    videoCall(r);
    uint8_t mode = static_cast<uint8_t>(r.h.al & 0x7F);
    screenColumns = r.h.ah != 0 ? r.h.ah : 80;
    videoPage = r.h.bh;
    consoleReady = 1;
    uint16_t place = biosCursor(videoPage);
    row = biosRow = static_cast<uint8_t>(place >> 8);
    column = biosColumn = static_cast<uint8_t>(place);
    if (mode != 2 && mode != 3 && mode != 7) return;
    uint8_t enhanced = vgaAnswer() == 0x1A || egaAnswer() != 0x10 ? 1 : 0;
    if (enhanced) {
        // The EGA and VGA BIOSes keep the rows less one at 0040:0084.
        uint8_t lastRow = readMemByte(0x0040, 0x0084);
        if (lastRow >= 24 && lastRow < 60) screenRows = static_cast<uint8_t>(lastRow + 1);
    }
    if (row >= screenRows || column >= screenColumns) return;
    textSegment = mode == 7 ? 0xB000 : 0xB800;
    pageOffset = readMemWord(0x0040, 0x004E);
    retraceWrites = mode != 7 && !enhanced ? 1 : 0;
}

void setBiosCursor(uint8_t toRow, uint8_t toColumn) {
    biosSetCursor(videoPage, static_cast<uint16_t>((toRow << 8) | toColumn));
    biosRow = toRow;
    biosColumn = toColumn;
}

// Lines that pass the bottom row back to back share one scroll: an XT's
// BIOS scrolls a CGA in about a video frame, waiting for the retrace,
// however many rows move. Each line past the bottom is held here until something else
// happens (see placeCursor), then the screen goes up by all of them at
// once and they are written into the rows that came free.
enum { heldRowsMost = 24, heldColumns = 80 };
uint16_t heldCells[heldRowsMost][heldColumns];
uint8_t heldLength[heldRowsMost];
uint8_t heldRows;

uint8_t heldRowsLimit() {
    if (screenColumns > heldColumns) return 0;
    return screenRows - 1 < heldRowsMost ? static_cast<uint8_t>(screenRows - 1) : heldRowsMost;
}

uint16_t lowerRight() { return static_cast<uint16_t>(((screenRows - 1) << 8) | (screenColumns - 1)); }

// As the text buffer takes them, with the same string instructions.
void holdCells(const char* text, uint16_t count) {
    void __far* cells = heldCells[heldRows - 1] + column;
    putCells(FP_SEG(cells), FP_OFF(cells), text, count, attribute);
    uint8_t end = static_cast<uint8_t>(column + count);
    if (end > heldLength[heldRows - 1]) heldLength[heldRows - 1] = end;
}


}  // namespace

void showHeldRows() {
    if (heldRows == 0) return;
    uint8_t rows = heldRows;
    heldRows = 0;
    biosScrollUp(rows, 0x07, lowerRight());
    for (uint8_t i = 0; i < rows; ++i) {
        if (heldLength[i] == 0) continue;
        uint16_t at = static_cast<uint16_t>(pageOffset + (screenRows - rows + i) * screenColumns * 2);
        if (retraceWrites)
            putWordsInRetrace(textSegment, at, heldCells[i], heldLength[i]);
        else
            putWords(textSegment, at, heldCells[i], heldLength[i]);
    }
    // Always, so that the host's emulator, which follows the text buffer
    // row by row, sees where the rows end.
    setBiosCursor(row, column);
}

// The BIOS's cursor to where the text is, the held lines shown: before
// anything that shows it or writes at it, or may take a while (a key wait,
// a delay, progress, a BIOS call, DOS, the exit).
void placeCursor() {
    showHeldRows();
    if (textSegment != 0 && (biosRow != row || biosColumn != column)) setBiosCursor(row, column);
}


namespace {

void teletype(uint8_t ch) { biosTeletype(ch, videoPage); }

uint8_t cursorColumn(uint8_t& cursorRow) {
    uint16_t place = biosCursor(videoPage);
    cursorRow = static_cast<uint8_t>(place >> 8);
    return static_cast<uint8_t>(place);
}

// One cell on: the teletype would act on bell, backspace and line feed
// instead of moving, so those glyphs move the cursor themselves.
void stepCursor() {
    uint8_t cursorRow = 0;
    uint8_t at = cursorColumn(cursorRow);
    if (at + 1 < screenColumns) {
        biosSetCursor(videoPage, static_cast<uint16_t>((cursorRow << 8) | (at + 1)));
        return;
    }
    teletype(0x0D);
    teletype(0x0A);
}

// Direct writes: the next row, through the BIOS once a line (the cursor
// moved, or at the bottom the screen scrolled with a light grey row).
void lineDown() {
    column = 0;
    if (row + 1 < screenRows) {
        ++row;
        setBiosCursor(row, 0);
        return;
    }
    if (heldRows >= heldRowsLimit()) showHeldRows();
    if (heldRowsLimit() != 0) {
        heldLength[heldRows++] = 0;
        return;
    }
    biosScrollUp(1, 0x07, lowerRight());
    if (biosRow != row || biosColumn != 0) setBiosCursor(row, 0);
}

// Teletype: line feed before carriage return. When the teletype scrolls,
// the new bottom row takes the attribute of the cell at the cursor. That
// is the blank after the text, light grey (clearToEndOfLine), not the
// line's first cell, which may be coloured; a coloured row scrolled in
// would colour DOS's prompt and the next program's output.
void newLine() {
    if (textSegment != 0) {
        lineDown();
        return;
    }
    teletype(0x0A);
    teletype(0x0D);
}

// A byte of the text as the PC shows it: carriage return moves to column
// 1, every other byte is its glyph in the current colour, written in runs
// up to the end of the row.
void directWrite(const Text& text) {
    const char* next = text.chars;
    int left = text.length;
    while (left > 0) {
        if (*next == '\r') {
            ++next;
            --left;
            // At once through the BIOS: a return is seen nowhere else. A
            // held line is written whole.
            if (column != 0 && heldRows == 0) setBiosCursor(row, 0);
            column = 0;
            continue;
        }
        uint16_t run = 0;
        while (run < left && next[run] != '\r' && run < screenColumns - column) ++run;
        uint16_t at = static_cast<uint16_t>(pageOffset + (row * screenColumns + column) * 2);
        if (heldRows != 0)
            holdCells(next, run);
        else if (retraceWrites)
            putCellsInRetrace(textSegment, at, next, run, attribute);
        else
            putCells(textSegment, at, next, run, attribute);
        next += run;
        left -= run;
        column = static_cast<uint8_t>(column + run);
        if (column >= screenColumns) lineDown();
    }
}

}  // namespace

// A byte of the text as the PC shows it: carriage return moves to column
// 1, every other byte is its glyph in the current colour. The page and
// colour stay the same through a text.
void consoleWrite(const Text& text) {
    prepareConsole();
    if (textSegment != 0) {
        directWrite(text);
        return;
    }
    uint8_t page = videoPage;
    uint8_t cellAttribute = attribute;
    const char* next = text.chars;
    for (int left = text.length; left > 0; --left) {
        uint8_t ch = static_cast<uint8_t>(*next++);
        if (ch == 0x0D) {
            biosTeletype(0x0D, page);
            continue;
        }
        biosWriteCells(ch, page, cellAttribute, 1);
        if (ch == 0x07 || ch == 0x08 || ch == 0x0A)
            stepCursor();
        else
            biosTeletype(ch, page);
    }
}

void consoleWriteLn(const Text& text) {
    consoleWrite(text);
    newLine();
}

void consoleShow() { showHeldRows(); }

void setTextColor(uint8_t color) { attribute = static_cast<uint8_t>((attribute & 0xF0) | (color & 0x0F)); }

// In light grey whatever the colour: a blank shows none, and the cell at
// the cursor gives its attribute to the row a scroll brings in.
void clearToEndOfLine() {
    prepareConsole();
    placeCursor();
    uint8_t cursorRow = 0;
    uint8_t at = textSegment != 0 ? column : cursorColumn(cursorRow);
    if (at < screenColumns) biosWriteCells(' ', videoPage, 0x07, static_cast<uint16_t>(screenColumns - at));
}

void startOwnLine() {
    prepareConsole();
    uint8_t cursorRow = 0;
    if (textSegment != 0 ? column != 0 : cursorColumn(cursorRow) != 0) newLine();
    placeCursor();
}

void consoleFinish() {
    placeCursor();
    attribute = 0x07;
}
