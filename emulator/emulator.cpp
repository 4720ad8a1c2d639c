#include "emulator/emulator.h"

#include <x86emu.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "sim/hostio.h"

namespace sim {

namespace {

constexpr uint32_t kTickAddress = 0x46C;      // 0040:006C, ticks since midnight
constexpr uint32_t kMidnightAddress = 0x470;  // 0040:0070, set when they wrapped
constexpr uint64_t kTicksPerDay = 0x1800B0;
// 18.2065 ticks a second, as the 8253 divides 1.19318 MHz by 65536.
constexpr uint64_t kTickNumerator = 182065, kTickDenominator = 10000000;
constexpr int kReportHandle = 5;
constexpr int kConsoleHandle = 6;
constexpr int kDuplicateHandle = 7;  // the report's, from function 45h
// The text buffer's first page, 80x25 cells of character and attribute.
constexpr uint32_t kTextPageBytes = Screen::kColumns * Screen::kRows * 2;
// Where every vector pointed before the program ran (an IRET of the BIOS).
constexpr uint32_t kInitialVector = 0xF000FF53;

std::string hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

bool family8086(CpuFamily f) { return f == CpuFamily::i8088 || f == CpuFamily::i8086; }
bool family186(CpuFamily f) {
    return f == CpuFamily::v20 || f == CpuFamily::v30 || f == CpuFamily::i80186 || f == CpuFamily::i80188;
}
bool family386(CpuFamily f) { return f == CpuFamily::i80386 || f == CpuFamily::i80486; }

// Opcodes that the 80186 added to the 8086's set (the V20 and V30 have
// them too).
bool added186(uint8_t op) {
    return (op >= 0x60 && op <= 0x62) || (op >= 0x68 && op <= 0x6F) || op == 0xC0 || op == 0xC1 || op == 0xC8 ||
           op == 0xC9;
}

class Emulation {
public:
    Emulation(Pc& pc, const EmulatorOptions& options) : pc_(pc), options_(options) {}

    EmulatorResult run(const DosProgram& program, const std::string& tail);

    // libx86emu's hooks.
    static unsigned memio(x86emu_t* emu, u32 addr, u32* val, unsigned type);
    static int codeCheck(x86emu_t* emu);
    static int interrupt(x86emu_t* emu, u8 number, unsigned type);

private:
    uint8_t readByte(uint32_t address) {
        address &= kMemorySize - 1;
        if (address - kTickAddress <= kMidnightAddress - kTickAddress) return tickByte(address);
        if (address - textBase_ < kTextPageBytes) return text_[address - textBase_];
        return direct_ ? direct_[address] : pc_.memory.read(address);
    }
    void writeByte(uint32_t address, uint8_t value) {
        address &= kMemorySize - 1;
        if (address - textBase_ < kTextPageBytes) {
            textByte(address - textBase_, value);
            return;
        }
        // ROM and empty space ignore writes, as on the bus.
        if (direct_ && address < kRamTop)
            direct_[address] = value;
        else if (!direct_)
            pc_.memory.write(address, value);
    }
    uint8_t tickByte(uint32_t address);
    uint16_t readWord(uint32_t address) {
        return static_cast<uint16_t>(readByte(address) | (readByte(address + 1) << 8));
    }
    void writeWord(uint32_t address, uint16_t value) {
        writeByte(address, static_cast<uint8_t>(value));
        writeByte(address + 1, static_cast<uint8_t>(value >> 8));
    }
    void stop(const std::string& reason);
    void exitWith(int code);
    std::string here() const;

    void load(const DosProgram& program, const std::string& tail);
    bool checkInstruction();
    bool serve(uint8_t number, unsigned type);
    void video();
    void dos();
    void timeOfDay();
    void disk();

    // The tick count as the clock gives it now; with a fast clock each
    // look at it lets one tick pass, so polling loops end at once.
    void refreshTicks();

    // Console output through the BIOS: a character comes as 09h (its
    // colour) and 0Eh (the cursor moves); 09h of blanks to the end of the
    // line alone clears it.
    void teletype(uint8_t ch);
    // A program's write into the text buffer: a cell, taken when its
    // attribute byte is written (a word, or the attribute after the
    // character), is a character at the console's cursor or, at the start
    // of the cursor's row, after a carriage return.
    void textByte(uint32_t offset, uint8_t value);
    void cellWritten(uint32_t cell);
    void flushWrite();
    void writePending();
    void flushCarriageReturn();
    void setColor(uint8_t attribute);
    int column() const { return pendingCr_ ? 0 : pc_.console.screen().cursorColumn(); }

    void dosWrite();
    void dosCreate();
    void commitReport();
    std::string asciiz(uint16_t segment, uint16_t offset, size_t max = 128);
    void setCarry(bool on) {
        if (on)
            emu_->x86.R_FLG |= F_CF;
        else
            emu_->x86.R_FLG &= ~F_CF;
    }
    void dosError(uint16_t code) {
        emu_->x86.R_AX = code;
        setCarry(true);
    }

    Pc& pc_;
    const EmulatorOptions& options_;
    x86emu_t* emu_ = nullptr;
    uint8_t* direct_ = nullptr;
    EmulatorResult result_;
    bool ended_ = false;
    bool stopped_ = false;

    // FLAGS bits 12-14 as last written by POPF (they stick on a 386 on).
    uint16_t writableHighFlags_ = 0;
    bool fixPushedFlags_ = false;

    uint64_t timeOfDayMs_ = 0;  // of the clock's start
    uint32_t ticks_ = 0;
    uint8_t midnight_ = 0;
    bool ticksRead_ = false;

    struct PendingWrite {
        bool active = false;
        uint8_t ch = 0, attribute = 0;
        uint16_t count = 0;
    } pending_;
    bool pendingCr_ = false;
    bool swallowLf_ = false;
    // The text buffer's page, and whether its last cell write filled the
    // row's last column (the console then went to the next row itself).
    uint32_t textBase_ = 0xB8000;
    uint8_t text_[kTextPageBytes] = {};
    bool wrapped_ = false;
    uint8_t crtStatus_ = 0;
    bool swallowCr_ = false;

    uint16_t memoryBlockEnd_ = kDosMemoryTop;  // of the program's block
    bool reportOpen_ = false;
    bool duplicateOpen_ = false;
    bool reportFailed_ = false;
    int reportErrno_ = 0;
};

Emulation* self(x86emu_t* emu) { return static_cast<Emulation*>(emu->_private); }

std::string Emulation::here() const {
    // Where the instruction being carried out begins.
    return hex(emu_->x86.saved_cs, 4) + ":" + hex(emu_->x86.saved_eip & 0xFFFF, 4);
}

void Emulation::stop(const std::string& reason) {
    if (!stopped_ && !ended_) result_.stopReason = reason;
    stopped_ = true;
    x86emu_stop(emu_);
}

void Emulation::exitWith(int code) {
    flushWrite();
    flushCarriageReturn();
    result_.exitCode = code;
    ended_ = true;
    x86emu_stop(emu_);
}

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

unsigned Emulation::memio(x86emu_t* emu, u32 addr, u32* val, unsigned type) {
    Emulation& e = *self(emu);
    // The common case first: a read of plain memory away from the tick
    // count and from the top of the map.
    uint32_t a = addr & (kMemorySize - 1);
    unsigned kind = type & ~0xFFu;
    if (e.direct_ && (kind == X86EMU_MEMIO_R || kind == X86EMU_MEMIO_X) && a < kMemorySize - 4 &&
        (a > kMidnightAddress || a + 4 <= kTickAddress) && (a + 4 <= e.textBase_ || a >= e.textBase_ + kTextPageBytes)) {
        const uint8_t* p = e.direct_ + a;
        switch (type & 0xFF) {
            case X86EMU_MEMIO_16:
                *val = static_cast<u32>(p[0] | (p[1] << 8));
                return 0;
            case X86EMU_MEMIO_32:
                *val = static_cast<u32>(p[0] | (p[1] << 8) | (p[2] << 16)) | static_cast<u32>(p[3]) << 24;
                return 0;
            default:
                *val = p[0];
                return 0;
        }
    }
    unsigned size = type & 0xFF;
    unsigned bytes = size == X86EMU_MEMIO_16 ? 2 : size == X86EMU_MEMIO_32 ? 4 : 1;
    switch (type & ~0xFFu) {
        case X86EMU_MEMIO_R:
        case X86EMU_MEMIO_X: {
            u32 v = 0;
            for (unsigned i = 0; i < bytes; ++i) v |= static_cast<u32>(e.readByte(addr + i)) << (8 * i);
            *val = v;
            return 0;
        }
        case X86EMU_MEMIO_W:
            for (unsigned i = 0; i < bytes; ++i) e.writeByte(addr + i, static_cast<uint8_t>(*val >> (8 * i)));
            return 0;
        case X86EMU_MEMIO_I:
            if ((addr & 0xFFFF) == 0x3DA && size == X86EMU_MEMIO_8 && e.options_.videoMode != 7) {
                // The CGA's status: retrace (bits 0 and 3) on at every other
                // read, so that a wait for either edge ends at once.
                e.crtStatus_ ^= 0x09;
                *val = e.crtStatus_;
                return 0;
            }
            *val = 0xFFFFFFFFu;
            e.stop("IN from port " + hex(addr & 0xFFFF, 4) + "h at " + e.here() + ": port I/O is not provided");
            return 0;
        case X86EMU_MEMIO_O:
            e.stop("OUT to port " + hex(addr & 0xFFFF, 4) + "h at " + e.here() + ": port I/O is not provided");
            return 0;
    }
    return 0;
}

int Emulation::codeCheck(x86emu_t* emu) {
    Emulation& e = *self(emu);
    if (e.stopped_ || e.ended_) return 1;
    if (e.fixPushedFlags_) {
        // libx86emu pushes bits 12-15 as an 80286 does; give them the
        // family's own.
        e.fixPushedFlags_ = false;
        uint32_t at = (static_cast<uint32_t>(emu->x86.R_SS) << 4) + emu->x86.R_SP;
        uint16_t flags = static_cast<uint16_t>(e.readWord(at) & 0x0FFF);
        CpuFamily f = e.pc_.cpu.family();
        if (family8086(f) || family186(f)) flags |= 0xF000;
        if (family386(f)) flags |= e.writableHighFlags_;
        e.writeWord(at, flags);
    }
    if (e.result_.instructions >= e.options_.maxInstructions) {
        e.stop("stopped after " + std::to_string(e.result_.instructions) + " instructions (the limit, see " +
               "--max-instructions) at " + e.here());
        return 1;
    }
    ++e.result_.instructions;
    return e.checkInstruction() ? 0 : 1;
}

// Refuses what the chosen processor family does not have, and notes what
// PUSHF and POPF must do to FLAGS.
bool Emulation::checkInstruction() {
    // Most instructions need no second look: their first byte says so.
    struct Plain {
        bool op[256];
        Plain() {
            for (int b = 0; b < 256; ++b) {
                auto o = static_cast<uint8_t>(b);
                bool prefix = o == 0x26 || o == 0x2E || o == 0x36 || o == 0x3E || o == 0xF0 || o == 0xF2 ||
                              o == 0xF3 || (o >= 0x64 && o <= 0x67);
                op[b] = !(prefix || added186(o) || o == 0x0F || o == 0x63 || o == 0x9C || o == 0x9D || o == 0xF4);
            }
        }
    };
    static const Plain plain;
    uint32_t cs = static_cast<uint32_t>(emu_->x86.R_CS) << 4;
    uint16_t ip = emu_->x86.R_IP;
    if (plain.op[readByte(cs + ip)]) return true;
    CpuFamily family = pc_.cpu.family();
    uint8_t op = 0;
    int length = 0;
    for (; length < 16; ++length) {
        op = readByte(cs + static_cast<uint16_t>(ip + length));
        bool prefix = op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E || op == 0xF0 || op == 0xF2 || op == 0xF3;
        bool prefix386 = op >= 0x64 && op <= 0x67;
        if (prefix386 && !family386(family)) break;
        if (!prefix && !prefix386) break;
    }
    std::string name;
    bool refused = false;
    if (!family386(family) && op >= 0x64 && op <= 0x67) {
        refused = true;
    } else if (family8086(family) || family186(family)) {
        refused = op == 0x0F || op == 0x63 || (family8086(family) && added186(op));
    }
    if (refused) {
        name = hex(op, 2) + "h";
        if (op == 0x0F) name = "0F " + hex(readByte(cs + static_cast<uint16_t>(ip + length + 1)), 2) + "h";
        std::string processor = cpuFamilyName(family);
        for (char& c : processor) c = static_cast<char>(c == 'v' ? 'V' : c);
        stop("opcode " + name + " at " + here() + " is not an instruction of the " + processor);
        return false;
    }
    if (op == 0xF4) {
        stop("HLT at " + here() + ": the program halted the processor");
        return false;
    }
    if (op == 0x9C) fixPushedFlags_ = true;
    if (op == 0x9D) {
        uint32_t at = (static_cast<uint32_t>(emu_->x86.R_SS) << 4) + emu_->x86.R_SP;
        writableHighFlags_ = static_cast<uint16_t>(readWord(at) & 0x7000);
    }
    return true;
}

int Emulation::interrupt(x86emu_t* emu, u8 number, unsigned type) {
    Emulation& e = *self(emu);
    if (e.stopped_ || e.ended_) return 1;
    return e.serve(number, type) ? 1 : 0;
}

// True when the interrupt was answered (or the run stopped); false lets
// the processor take the vector the program itself installed.
bool Emulation::serve(uint8_t number, unsigned type) {
    bool soft = (type & 0xFF) == INTR_TYPE_SOFT;
    if (soft) {
        switch (number) {
            case 0x10:
                video();
                return true;
            case 0x13:
                disk();
                return true;
            case 0x1A:
                timeOfDay();
                return true;
            case 0x20:
                exitWith(0);
                return true;
            case 0x21:
                dos();
                return true;
            default:
                break;
        }
    }
    uint32_t vector = static_cast<uint32_t>(readWord(number * 4u + 2)) << 16 | readWord(number * 4u);
    if (vector != kInitialVector) return false;
    if (soft)
        stop("INT " + hex(number, 2) + "h is not provided (at " + here() + ")");
    else
        stop("processor exception " + hex(number, 2) + "h at " + here() + " (no handler installed)");
    return true;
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
    if (function != 0x0E && function != 0x03 && !(function == 0x02 && single)) flushWrite();
    if (function != 0x0E) swallowLf_ = swallowCr_ = false;
    if (stopped_) return;
    const Screen& screen = pc_.console.screen();
    switch (function) {
        case 0x09:
            pending_.active = true;
            pending_.ch = x.R_AL;
            pending_.attribute = x.R_BL;
            pending_.count = x.R_CX;
            if (x.R_AL == ' ' && x.R_CX == 80 - column() && x.R_CX > 1) flushWrite();
            return;
        case 0x0E:
            teletype(x.R_AL);
            return;
        case 0x0F:
            x.R_AH = Screen::kColumns;
            x.R_AL = options_.videoMode;
            x.R_BH = 0;
            return;
        case 0x12:
        case 0x1A:
            // EGA and VGA functions: a CGA's BIOS has none and changes nothing.
            return;
        case 0x06:
            // The whole screen up one row: a new line from the bottom row,
            // unless the console's own wrap at the last column made it.
            if (x.R_AL == 1 && x.R_CX == 0 && x.R_DH == Screen::kRows - 1 && x.R_DL == Screen::kColumns - 1) {
                if (wrapped) return;
                if (screen.cursorRow() == Screen::kRows - 1) {
                    flushCarriageReturn();
                    pc_.console.writeLn("", 0);
                    return;
                }
            }
            break;
        case 0x03:
            x.R_DH = static_cast<uint8_t>(screen.cursorRow());
            x.R_DL = static_cast<uint8_t>(column());
            x.R_CX = 0x0607;
            return;
        case 0x08: {
            const Cell& cell = screen.cell(screen.cursorRow(), column() % Screen::kColumns);
            x.R_AL = cell.ch;
            x.R_AH = cell.color;
            return;
        }
        case 0x01:  // cursor shape: nothing to show
            return;
        case 0x02:
            if (single && x.R_DH == screen.cursorRow() && x.R_DL == column() + 1) {
                writePending();
                return;
            }
            flushWrite();
            if (x.R_DH == screen.cursorRow() && x.R_DL == column()) return;
            // A program that writes into the text buffer moves the cursor
            // to the start of its row (a carriage return) or of the next.
            if (x.R_DH == screen.cursorRow() && x.R_DL == 0) {
                flushCarriageReturn();
                pendingCr_ = true;
                return;
            }
            if (x.R_DH == screen.cursorRow() + 1 && x.R_DL == 0) {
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
    const Screen& screen = pc_.console.screen();
    if (row == screen.cursorRow() && col == 0 && column() != 0) {
        flushCarriageReturn();
        pendingCr_ = true;
    }
    if (row != screen.cursorRow() || col != column()) {
        stop("a write into the text buffer at row " + std::to_string(row + 1) + ", column " + std::to_string(col + 1) +
             " is not provided (only at the cursor, row " + std::to_string(screen.cursorRow() + 1) + ", column " +
             std::to_string(column() + 1) + ", or at the start of its row)");
        return;
    }
    flushCarriageReturn();
    setColor(text_[cell * 2 + 1]);
    pc_.console.writeGlyph(text_[cell * 2]);
    wrapped_ = col == Screen::kColumns - 1;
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
    if (x.R_AH != 0x00) {
        stop("INT 1Ah function " + hex(x.R_AH, 2) + "h is not provided (at " + here() + ")");
        return;
    }
    refreshTicks();
    x.R_CX = static_cast<uint16_t>(ticks_ >> 16);
    x.R_DX = static_cast<uint16_t>(ticks_);
    x.R_AL = midnight_;
    midnight_ = 0;
}

std::string Emulation::asciiz(uint16_t segment, uint16_t offset, size_t max) {
    std::string s;
    for (size_t i = 0; i < max; ++i) {
        uint8_t b = readByte(linear(segment, static_cast<uint16_t>(offset + i)));
        if (b == 0) break;
        s += static_cast<char>(b);
    }
    return s;
}

void Emulation::dosCreate() {
    auto& x = emu_->x86;
    std::string name = asciiz(x.R_DS, x.R_DX);
    std::string upper;
    for (char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (upper != ReportFile::kName && upper != std::string(".\\") + ReportFile::kName) {
        stop("INT 21h function 3Ch for '" + name + "' is not provided (only " + ReportFile::kName +
             " in the current directory)");
        return;
    }
    reportFailed_ = false;
    pc_.report.create();
    if (reportFailed_) {
        dosError(reportErrno_ == ENOENT || reportErrno_ == ENOTDIR ? 3 : reportErrno_ == EMFILE ? 4 : 5);
        return;
    }
    reportOpen_ = true;
    duplicateOpen_ = false;
    x.R_AX = kReportHandle;
    setCarry(false);
}

void Emulation::commitReport() {
    reportFailed_ = false;
    pc_.report.commit();
    if (reportFailed_) {
        reportOpen_ = false;
        duplicateOpen_ = false;
        dosError(5);
    }
}

void Emulation::dosWrite() {
    auto& x = emu_->x86;
    uint16_t handle = x.R_BX, count = x.R_CX;
    std::string bytes;
    for (uint16_t i = 0; i < count; ++i) bytes += static_cast<char>(readByte(linear(x.R_DS, static_cast<uint16_t>(x.R_DX + i))));
    setCarry(false);
    x.R_AX = count;
    if (handle == 1 || handle == kConsoleHandle) {
        for (char c : bytes) teletype(static_cast<uint8_t>(c));
    } else if (handle == 2) {
        flushWrite();
        flushCarriageReturn();
        if (options_.standardError) {
            options_.standardError->append(bytes);
        } else {
            std::string reason;
            writeAll(2, bytes.data(), bytes.size(), reason);
        }
    } else if (handle == kReportHandle && reportOpen_) {
        reportFailed_ = false;
        pc_.report.write(bytes.data(), bytes.size());
        if (reportFailed_) {
            reportOpen_ = false;
            // DOS tells a full disk by fewer bytes written than asked.
            if (reportErrno_ == ENOSPC || reportErrno_ == EFBIG)
                x.R_AX = 0;
            else
                dosError(5);
        }
    } else {
        dosError(6);  // invalid handle
    }
}

void Emulation::dos() {
    auto& x = emu_->x86;
    uint8_t function = x.R_AH;
    switch (function) {
        case 0x00:
            exitWith(0);
            return;
        case 0x02:
            teletype(x.R_DL);
            return;
        case 0x09: {
            for (uint16_t i = 0; i < 0xFFFF; ++i) {
                uint8_t b = readByte(linear(x.R_DS, static_cast<uint16_t>(x.R_DX + i)));
                if (b == '$') break;
                teletype(b);
            }
            return;
        }
        case 0x07:
        case 0x08:
            flushWrite();
            flushCarriageReturn();
            while (!pc_.keyboard.keyWaiting()) {
            }
            x.R_AL = static_cast<uint8_t>(pc_.keyboard.takeKey());
            return;
        case 0x0B:
            flushWrite();
            flushCarriageReturn();
            x.R_AL = pc_.keyboard.keyWaiting() ? 0xFF : 0x00;
            return;
        case 0x19:
            x.R_AL = 2;  // C:
            return;
        case 0x25:
            writeWord(x.R_AL * 4u, x.R_DX);
            writeWord(x.R_AL * 4u + 2, x.R_DS);
            return;
        case 0x35:
            x.R_BX = readWord(x.R_AL * 4u);
            x86emu_set_seg_register(emu_, x.R_ES_SEL, readWord(x.R_AL * 4u + 2));
            return;
        case 0x2A: {
            DateTime now = pc_.clock.now();
            struct tm t {};
            t.tm_year = now.year - 1900;
            t.tm_mon = now.month - 1;
            t.tm_mday = now.day;
            timegm(&t);  // fills in the day of the week
            x.R_CX = static_cast<uint16_t>(now.year);
            x.R_DH = static_cast<uint8_t>(now.month);
            x.R_DL = static_cast<uint8_t>(now.day);
            x.R_AL = static_cast<uint8_t>(t.tm_wday);
            return;
        }
        case 0x2C: {
            DateTime now = pc_.clock.now();
            x.R_CH = static_cast<uint8_t>(now.hour);
            x.R_CL = static_cast<uint8_t>(now.minute);
            x.R_DH = static_cast<uint8_t>(now.second);
            x.R_DL = 0;
            return;
        }
        case 0x30:
            x.R_AL = options_.dosVersion.major;
            x.R_AH = options_.dosVersion.minor;
            x.R_BX = 0;
            x.R_CX = 0;
            return;
        case 0x3C:
            dosCreate();
            return;
        case 0x3E:
            setCarry(false);
            if (x.R_BX == kReportHandle && reportOpen_) {
                reportOpen_ = false;
                reportFailed_ = false;
                pc_.report.close();
                if (reportFailed_) dosError(5);
            } else if (x.R_BX == kDuplicateHandle && duplicateOpen_) {
                // The file stays open through its own handle: DOS brings its
                // directory entry up to date, as a commit does.
                duplicateOpen_ = false;
                commitReport();
            } else if (x.R_BX > 4 && x.R_BX != kConsoleHandle) {
                dosError(6);
            }
            return;
        case 0x45:
            if (x.R_BX == kReportHandle && reportOpen_ && !duplicateOpen_) {
                duplicateOpen_ = true;
                x.R_AX = kDuplicateHandle;
                setCarry(false);
            } else if (x.R_BX == kReportHandle && reportOpen_) {
                dosError(4);  // too many open files
            } else {
                dosError(6);
            }
            return;
        case 0x68:
            setCarry(false);
            if ((x.R_BX == kReportHandle && reportOpen_) || (x.R_BX == kDuplicateHandle && duplicateOpen_))
                commitReport();
            else if (x.R_BX > 4 && x.R_BX != kConsoleHandle)
                dosError(6);
            return;
        case 0x40:
            dosWrite();
            return;
        case 0x44:
            if (x.R_AL == 0x00) {
                // Handles 0 to 4 are the console devices, the report a file.
                if (x.R_BX <= 4) {
                    x.R_DX = x.R_BX == 0 ? 0x80D1 : x.R_BX == 1 ? 0x80D2 : 0x80C0;
                } else if (x.R_BX == kReportHandle && reportOpen_) {
                    x.R_DX = 0x0002;
                } else {
                    dosError(6);
                    return;
                }
                setCarry(false);
                return;
            }
            if (x.R_AL == 0x01) {
                setCarry(false);
                return;
            }
            break;
        case 0x47: {
            // The current directory is the root: an empty path.
            writeByte(linear(x.R_DS, x.R_SI), 0);
            x.R_AX = 0x0100;
            setCarry(false);
            return;
        }
        case 0x4A: {
            uint32_t most = kDosMemoryTop - x.R_ES;
            if (x.R_ES != kDosPspSegment) {
                dosError(9);  // not a memory block
                return;
            }
            if (x.R_BX > most) {
                dosError(8);
                x.R_BX = static_cast<uint16_t>(most);
                return;
            }
            memoryBlockEnd_ = static_cast<uint16_t>(x.R_ES + x.R_BX);
            setCarry(false);
            return;
        }
        case 0x4C:
            exitWith(x.R_AL);
            return;
        case 0x3D: {
            // The console device, where the C library's fatal messages go.
            std::string name = asciiz(x.R_DS, x.R_DX);
            std::string upper;
            for (char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            if (upper == "CON") {
                x.R_AX = kConsoleHandle;
                setCarry(false);
                return;
            }
            stop("INT 21h function 3Dh (open '" + name + "') is not provided (at " + here() + ")");
            return;
        }
        case 0x51:
        case 0x62:
            x.R_BX = kDosPspSegment;
            return;
        default:
            break;
    }
    stop("INT 21h function " + hex(function, 2) + "h is not provided (at " + here() + ")");
}

void Emulation::load(const DosProgram& program, const std::string& tail) {
    Memory& m = pc_.memory;
    uint32_t env = kDosEnvironmentSegment * 16u;
    std::string environment = std::string("COMSPEC=C:\\COMMAND.COM") + '\0' + "PATH=C:\\" + '\0' + '\0' +
                              '\x01' + '\0' + (program.exe ? "C:\\HDCPROBE.EXE" : "C:\\PROGRAM.COM") + '\0';
    for (size_t i = 0; i < environment.size(); ++i) m.write(env + static_cast<uint32_t>(i), static_cast<uint8_t>(environment[i]));

    uint32_t psp = kDosPspSegment * 16u;
    auto put = [&](uint32_t at, uint8_t v) { m.write(psp + at, v); };
    auto putWord = [&](uint32_t at, uint16_t v) {
        put(at, static_cast<uint8_t>(v));
        put(at + 1, static_cast<uint8_t>(v >> 8));
    };
    put(0x00, 0xCD);  // INT 20h
    put(0x01, 0x20);
    putWord(0x02, kDosMemoryTop);
    putWord(0x16, kDosPspSegment);  // its own parent, as the shell's is
    const uint8_t handles[20] = {1, 1, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 20; ++i) put(0x18 + i, handles[i]);
    putWord(0x2C, kDosEnvironmentSegment);
    putWord(0x32, 20);
    putWord(0x34, 0x18);
    putWord(0x36, kDosPspSegment);
    put(0x50, 0xCD);  // INT 21h, RETF
    put(0x51, 0x21);
    put(0x52, 0xCB);
    for (int i = 0; i < 11; ++i) {
        put(0x5D + i, ' ');
        put(0x6D + i, ' ');
    }
    put(0x80, static_cast<uint8_t>(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i) put(0x81 + static_cast<uint32_t>(i), static_cast<uint8_t>(tail[i]));
    put(0x81 + static_cast<uint32_t>(tail.size()), 0x0D);

    auto& x = emu_->x86;
    if (!program.exe) {
        m.load(psp + 0x100, program.image);
        for (int s : {R_CS_INDEX, R_DS_INDEX, R_ES_INDEX, R_SS_INDEX})
            x86emu_set_seg_register(emu_, x.seg + s, kDosPspSegment);
        x.R_EIP = 0x100;
        x.R_ESP = 0xFFFE;  // a zero word on the stack returns to INT 20h
        return;
    }
    uint16_t loadSegment = kDosPspSegment + 0x10;
    uint32_t base = loadSegment * 16u;
    m.load(base, program.image);
    for (const auto& r : program.relocations) {
        uint32_t at = base + r.first * 16u + r.second;
        uint16_t v = static_cast<uint16_t>(m.read(at) | (m.read(at + 1) << 8));
        v = static_cast<uint16_t>(v + loadSegment);
        m.write(at, static_cast<uint8_t>(v));
        m.write(at + 1, static_cast<uint8_t>(v >> 8));
    }
    x86emu_set_seg_register(emu_, x.R_CS_SEL, static_cast<uint16_t>(loadSegment + program.cs));
    x86emu_set_seg_register(emu_, x.R_SS_SEL, static_cast<uint16_t>(loadSegment + program.ss));
    x86emu_set_seg_register(emu_, x.R_DS_SEL, kDosPspSegment);
    x86emu_set_seg_register(emu_, x.R_ES_SEL, kDosPspSegment);
    x.R_EIP = program.ip;
    x.R_ESP = program.sp;
}

EmulatorResult Emulation::run(const DosProgram& program, const std::string& tail) {
    direct_ = pc_.memory.directBytes();
    textBase_ = options_.videoMode == 7 ? 0xB0000 : 0xB8000;
    for (uint32_t i = 0; i < kTextPageBytes; i += 2) {
        text_[i] = ' ';
        text_[i + 1] = 0x07;
    }
    emu_ = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
    emu_->_private = this;
    x86emu_set_memio_handler(emu_, &Emulation::memio);
    x86emu_set_code_handler(emu_, &Emulation::codeCheck);
    x86emu_set_intr_handler(emu_, &Emulation::interrupt);

    // The clock's start as a time of day, so that the ticks count from
    // midnight as the BIOS's do.
    DateTime now = pc_.clock.now();
    uint64_t nowMs = ((now.hour * 60ull + now.minute) * 60ull + now.second) * 1000ull;
    uint64_t elapsedSeconds = pc_.clock.elapsedMs() / 1000 * 1000;
    timeOfDayMs_ = nowMs >= elapsedSeconds ? nowMs - elapsedSeconds : nowMs + 86400000ull - elapsedSeconds;
    pc_.report.setFailureHandler([this](const std::string&) {
        reportFailed_ = true;
        reportErrno_ = errno;
    });
    pc_.report.holdWrites(false);
    load(program, tail);
    auto& x = emu_->x86;
    x.R_EAX = 0;
    x.R_EBX = 0;
    x.R_ECX = 0xFF;
    x.R_EDX = kDosPspSegment;
    x.R_ESI = x.R_EIP;
    x.R_EDI = x.R_ESP;
    x.R_EBP = 0x091C;
    x.R_FLG = 0x0202;
    // The library keeps running until a hook says stop.
    while (!ended_ && !stopped_) {
        x86emu_run(emu_, X86EMU_RUN_NO_CODE);
        if (!ended_ && !stopped_) stop("the processor stopped at " + here());
    }
    x86emu_done(emu_);
    emu_ = nullptr;
    // Failures after the run end it as they do the native one.
    Pc& pc = pc_;
    pc_.report.setFailureHandler([&pc](const std::string& message) { pc.fatal(message); });
    pc_.report.holdWrites(true);
    return result_;
}

}  // namespace

std::optional<std::string> dosCommandTail(const std::vector<std::string>& switches) {
    std::string tail;
    for (const auto& s : switches) tail += " " + s;
    if (tail.size() > 126) return std::nullopt;
    return tail;
}

EmulatorResult runDosProgram(Pc& pc, const DosProgram& program, const std::string& commandTail,
                             const EmulatorOptions& options) {
    Emulation e(pc, options);
    return e.run(program, commandTail);
}

}  // namespace sim
