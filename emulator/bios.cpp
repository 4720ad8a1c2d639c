// The BIOS services the emulated program calls, answered by the simulated
// PC: video (INT 10h) and the text buffer on the console, the disk (INT
// 13h), the time of day (INT 1Ah) and the tick count in the BIOS data area.
#include "emulator/emulation.h"

#include <chrono>
#include <thread>

namespace sim {

namespace {

constexpr uint64_t kTicksPerDay = 0x1800B0;
// 18.2065 ticks a second, as the 8253 divides 1.19318 MHz by 65536.
constexpr uint64_t kTickNumerator = 182065, kTickDenominator = 10000000;

}  // namespace

uint8_t Emulation::tickByte(uint32_t address) {
    if (address == kTickAddress || !ticksRead_) refreshTicks();
    if (address == kMidnightAddress) return midnight_;
    return static_cast<uint8_t>(ticks_ >> (8 * (address - kTickAddress)));
}

void Emulation::refreshTicks() {
    Clock& clock = pc_.clock;
    auto ticksAt = [this](uint64_t ms) { return (timeOfDayMs_ + ms) * kTickNumerator / kTickDenominator; };
    uint64_t now = clock.elapsedMs();
    uint64_t total = ticksAt(now);
    if (clock.fast()) {
        // The first moment of the next tick, in whole milliseconds.
        uint64_t next = total + 1;
        uint64_t at = (next * kTickDenominator + kTickNumerator - 1) / kTickNumerator - timeOfDayMs_;
        if (at > now) clock.delayMs(static_cast<uint32_t>(at - now));
        total = ticksAt(clock.elapsedMs());
    }
    uint32_t ticks = static_cast<uint32_t>(total % kTicksPerDay);
    if (total >= kTicksPerDay) midnight_ = 1;
    // A poll that finds no change gives the host's processor a rest.
    if (!clock.fast() && ticksRead_ && ticks == ticks_) std::this_thread::sleep_for(std::chrono::microseconds(500));
    ticks_ = ticks;
    ticksRead_ = true;
}

void Emulation::setColor(uint8_t attribute) {
    uint8_t color = attribute & 0x0F;
    if (pc_.console.screen().color() != color) pc_.console.setTextColor(color);
}

void Emulation::flushCarriageReturn() {
    if (!pendingCr_) return;
    pendingCr_ = false;
    pc_.console.write("\r", 1);
}

void Emulation::flushWrite() {
    if (!pending_.active) return;
    PendingWrite w = pending_;
    pending_.active = false;
    if (w.count == 0) return;
    if (w.ch == ' ' && w.count == 80 - column()) {
        // Blanks show no colour: the console clears in light grey, and the
        // text's colour stays what it was.
        flushCarriageReturn();
        pc_.console.clearToEndOfLine();
        return;
    }
    stop("INT 10h function 09h writing " + std::to_string(w.count) + " x " + hex(w.ch, 2) +
         "h without moving the cursor is not provided (only a character followed by function 0Eh, or blanks to "
         "the end of the line)");
}

void Emulation::writePending() {
    pending_.active = false;
    flushCarriageReturn();
    setColor(pending_.attribute);
    char c = static_cast<char>(pending_.ch);
    pc_.console.write(&c, 1);
}

void Emulation::teletype(uint8_t ch) {
    bool swallowLf = swallowLf_;
    swallowLf_ = false;
    bool swallowCr = swallowCr_;
    swallowCr_ = false;
    if (pending_.active && pending_.count == 1) {
        if (pending_.ch == ch) {
            writePending();
            return;
        }
        // A glyph the teletype would act on, drawn in the last column:
        // the line end that follows is the wrap the console makes itself.
        if (ch == '\r' && column() == Screen::kColumns - 1) {
            writePending();
            swallowLf_ = true;
            return;
        }
    }
    if (ch == '\n' && swallowLf) return;
    flushWrite();
    // The DOS build ends a line with LF CR: the CR is part of that new line.
    if (ch == '\r' && swallowCr) return;
    if (ch == '\r') {
        flushCarriageReturn();
        pendingCr_ = true;
    } else if (ch == '\n') {
        // Only CR LF is a new line on the console.
        pendingCr_ = false;
        pc_.console.writeLn("", 0);
        swallowCr_ = true;
    } else if (ch == 0x07) {
        // The bell: nothing to show.
    } else {
        flushCarriageReturn();
        char c = static_cast<char>(ch);
        pc_.console.write(&c, 1);
    }
}

void Emulation::video() {
    auto& x = emu_->x86;
    uint8_t function = x.R_AH;
    // One character drawn with 09h may be followed by a look at the
    // cursor and a move past it (a glyph the teletype would act on).
    bool single = pending_.active && pending_.count == 1;
    bool wrapped = wrapped_;
    wrapped_ = false;
    if (function != videoTeletype && function != videoGetCursor && !(function == videoSetCursor && single)) flushWrite();
    if (function != videoTeletype) swallowLf_ = swallowCr_ = false;
    if (stopped_) return;
    const Screen& screen = pc_.console.screen();
    switch (function) {
        case videoWriteCells:
            pending_.active = true;
            pending_.ch = x.R_AL;
            pending_.attribute = x.R_BL;
            pending_.count = x.R_CX;
            if (x.R_AL == ' ' && x.R_CX == 80 - column() && x.R_CX > 1) flushWrite();
            return;
        case videoTeletype:
            teletype(x.R_AL);
            return;
        case videoGetMode:
            x.R_AH = Screen::kColumns;
            x.R_AL = options_.videoMode;
            x.R_BH = 0;
            return;
        case videoEgaInformation:
        case videoDisplayCombination:
            // EGA and VGA functions: a CGA's BIOS has none and changes nothing.
            return;
        case videoScrollUp:
            // The whole screen up N rows from the bottom row: a new line,
            // unless the console's own wrap at the last column made it,
            // and N - 1 more as the program reaches those rows.
            if (x.R_AL >= 1 && x.R_AL < Screen::kRows && x.R_CX == 0 && x.R_DH == Screen::kRows - 1
                && x.R_DL == Screen::kColumns - 1) {
                if (rowsAhead_ > 0) {
                    catchUpTo(Screen::kRows - 1);
                    wrapped = false;
                }
                if (screen.cursorRow() == Screen::kRows - 1) {
                    if (!wrapped) {
                        flushCarriageReturn();
                        pc_.console.writeLn("", 0);
                    }
                    rowsAhead_ = x.R_AL - 1;
                    return;
                }
            }
            break;
        case videoGetCursor:
            x.R_DH = static_cast<uint8_t>(cursorRow());
            x.R_DL = static_cast<uint8_t>(column());
            x.R_CX = 0x0607;
            return;
        case videoReadCell: {
            const Cell& cell = screen.cell(screen.cursorRow(), column() % Screen::kColumns);
            x.R_AL = cell.ch;
            x.R_AH = cell.color;
            return;
        }
        case videoCursorShape:  // nothing to show
            return;
        case videoSetCursor:
            if (single && x.R_DH == screen.cursorRow() && x.R_DL == column() + 1) {
                writePending();
                return;
            }
            flushWrite();
            if (x.R_DH > cursorRow()) catchUpTo(x.R_DH);
            if (x.R_DH == cursorRow() && x.R_DL == column()) return;
            // A program that writes into the text buffer moves the cursor
            // to the start of its row (a carriage return) or of the next.
            if (x.R_DH == cursorRow() && x.R_DL == 0) {
                flushCarriageReturn();
                pendingCr_ = true;
                return;
            }
            if (x.R_DH == cursorRow() + 1 && x.R_DL == 0) {
                flushCarriageReturn();
                pc_.console.writeLn("", 0);
                return;
            }
            break;
        default:
            break;
    }
    stop("INT 10h function " + hex(function, 2) + "h is not provided (at " + here() + ")");
}

// New lines on the console up to the program's ROW, within the rows a
// scroll has freed.
void Emulation::catchUpTo(int row) {
    while (rowsAhead_ > 0 && cursorRow() < row) {
        flushCarriageReturn();
        pc_.console.writeLn("", 0);
        --rowsAhead_;
    }
}

void Emulation::textByte(uint32_t offset, uint8_t value) {
    text_[offset] = value;
    if (offset & 1) cellWritten(offset / 2);
}

void Emulation::cellWritten(uint32_t cell) {
    flushWrite();
    swallowLf_ = swallowCr_ = false;
    wrapped_ = false;
    if (stopped_) return;
    int row = static_cast<int>(cell / Screen::kColumns), col = static_cast<int>(cell % Screen::kColumns);
    if (col == 0 && row > cursorRow()) catchUpTo(row);
    if (row == cursorRow() && col == 0 && column() != 0) {
        flushCarriageReturn();
        pendingCr_ = true;
    }
    if (row != cursorRow() || col != column()) {
        stop("a write into the text buffer at row " + std::to_string(row + 1) + ", column " + std::to_string(col + 1)
             + " is not provided (only at the cursor, row " + std::to_string(cursorRow() + 1) + ", column "
             + std::to_string(column() + 1) + ", or at the start of its row or of a row a scroll freed below it)");
        return;
    }
    flushCarriageReturn();
    setColor(text_[cell * 2 + 1]);
    pc_.console.writeGlyph(text_[cell * 2]);
    wrapped_ = col == Screen::kColumns - 1;
    // The console's own new line at the bottom reaches the next freed row.
    if (wrapped_ && rowsAhead_ > 0) --rowsAhead_;
}

void Emulation::disk() {
    auto& x = emu_->x86;
    RegisterBlock r{};
    r.ax.x = x.R_AX;
    r.bx.x = x.R_BX;
    r.cx.x = x.R_CX;
    r.dx.x = x.R_DX;
    r.bp = x.R_BP;
    r.si = x.R_SI;
    r.di = x.R_DI;
    r.ds = x.R_DS;
    r.es = x.R_ES;
    r.flags = static_cast<uint16_t>(x.R_FLG);
    pc_.disk().call(r, pc_.memory);
    x.R_AX = r.ax.x;
    x.R_BX = r.bx.x;
    x.R_CX = r.cx.x;
    x.R_DX = r.dx.x;
    x.R_BP = r.bp;
    x.R_SI = r.si;
    x.R_DI = r.di;
    x86emu_set_seg_register(emu_, x.R_DS_SEL, r.ds);
    x86emu_set_seg_register(emu_, x.R_ES_SEL, r.es);
    setCarry(r.flags & kCarryFlag);
}

void Emulation::timeOfDay() {
    auto& x = emu_->x86;
    if (x.R_AH != timeReadTicks) {
        stop("INT 1Ah function " + hex(x.R_AH, 2) + "h is not provided (at " + here() + ")");
        return;
    }
    refreshTicks();
    x.R_CX = static_cast<uint16_t>(ticks_ >> 16);
    x.R_DX = static_cast<uint16_t>(ticks_);
    x.R_AL = midnight_;
    midnight_ = 0;
}

}  // namespace sim
