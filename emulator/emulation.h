// The emulation's state, shared by its three parts: the processor and its
// memory (emulator.cpp), the BIOS services it answers from the simulated
// PC (bios.cpp) and the DOS services (dos.cpp). Internal to emulator/.
#pragma once

#include <x86emu.h>

#include <string>

#include "emulator/emulator.h"
#include "machine/interrupts.h"
#include "sim/hex.h"

namespace sim {

constexpr uint32_t kTickAddress = 0x46C;      // 0040:006C, ticks since midnight
constexpr uint32_t kMidnightAddress = 0x470;  // 0040:0070, set when they wrapped
// DOS's own code, below the environment: its INT 24h handler (an IRET,
// answered by DOS's prompt), where a program's handler returns to (INT
// F9h, never a vector), and the disk driver's header a handler is given.
constexpr uint16_t kDosCodeSegment = 0x0660;
constexpr uint16_t kDosCriticalOffset = 0x0000;
constexpr uint16_t kCriticalReturnOffset = 0x0002;
constexpr uint8_t kCriticalReturnInterrupt = 0xF9;
constexpr uint16_t kDiskDeviceOffset = 0x0010;
// The text buffer's first page, 80x25 cells of character and attribute.
constexpr uint32_t kTextPageBytes = Screen::kColumns * Screen::kRows * 2;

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
    uint16_t readWord(uint32_t address) { return static_cast<uint16_t>(readByte(address) | (readByte(address + 1) << 8)); }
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
    // The program's cursor row: the console's, less the rows a scroll of
    // several has freed that the console has not reached yet.
    int cursorRow() const { return pc_.console.screen().cursorRow() - rowsAhead_; }
    void catchUpTo(int row);

    void dosWrite();
    void dosCreate();
    void dosClose();
    void commitReport();

    // A device error on the report's disk, as DOS meets it: INT 24h with
    // the caller's registers and its INT 21h return on the stack, into the
    // program's handler or DOS's own prompt; the function ends as the
    // answer says (Ignore carries on, Retry calls it again, Abort ends the
    // program, Fail returns the error, DOS 3.1 and later only). False when
    // the disk is ready.
    enum class DiskCall { go, raised, ignored };
    DiskCall diskCall(bool writing);
    void criticalReturn();
    void answerCritical(uint8_t answer);
    uint8_t dosPrompt(const std::string& error);
    bool dos31() const {
        return options_.dosVersion.major > 3 || (options_.dosVersion.major == 3 && options_.dosVersion.minor >= 10);
    }
    void push(uint16_t value);
    struct Registers {
        uint16_t ax, bx, cx, dx, si, di, bp, sp, ds, es, ss, cs, ip, flags;
    };
    Registers registers() const;
    void setRegisters(const Registers& r);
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
    // The report file's handle or its duplicate, while open.
    bool isReportHandle(uint16_t handle) const;
    // The program's own file, read-only, as C:\HDCPROBE.EXE (the name
    // after the environment): HDCPROBE.EXE reads its rest from it.
    const std::vector<uint8_t>* programFile_ = nullptr;
    bool programOpen_ = false;
    size_t programPosition_ = 0;
    bool isProgramHandle(uint16_t handle) const;
    void dosRead();
    // HDCPROBE.TXT as the program writes it, each write as it comes.
    DosFile& file() { return pc_.report; }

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
    // After a scroll of N rows from the bottom row the console has made
    // one new line; the program's rows below it are N - 1 ahead of it, and
    // become new lines as the program writes into them or moves there.
    int rowsAhead_ = 0;
    uint8_t crtStatus_ = 0;
    bool swallowCr_ = false;

    // The call that met a device error, while the handler runs.
    struct {
        bool active = false;
        uint8_t code = 0;
        Registers caller{};
    } critical_;
    // The function runs again after Ignore: it carries on without the disk.
    bool ignoring_ = false;
    // A create that Ignore carried on with: a handle, and no file.
    bool reportIgnored_ = false;

    bool reportOpen_ = false;
    bool duplicateOpen_ = false;
};

}  // namespace sim
