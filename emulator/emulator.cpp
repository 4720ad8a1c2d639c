// The emulated processor: libx86emu on the simulated PC's memory map, the
// check for instructions the family lacks, interrupts and the run loop.
#include "emulator/emulator.h"

#include "emulator/emulation.h"

namespace sim {

namespace {

bool family8086(CpuFamily f) { return f == CpuFamily::i8088 || f == CpuFamily::i8086; }
bool family186(CpuFamily f) {
    return f == CpuFamily::v20 || f == CpuFamily::v30 || f == CpuFamily::i80186 || f == CpuFamily::i80188;
}
// A family in none of these three groups takes the middle course below: 0Fh and 63h are accepted,
// 64h to 67h refused, and bits 12-15 of pushed flags cleared.
bool family386(CpuFamily f) { return f == CpuFamily::i80386 || f == CpuFamily::i80486; }

// Opcodes that the 80186 added to the 8086's set (the V20 and V30 have
// them too).
bool added186(uint8_t op) {
    return (op >= 0x60 && op <= 0x62) || (op >= 0x68 && op <= 0x6F) || op == 0xC0 || op == 0xC1 || op == 0xC8 || op == 0xC9;
}

// The hooks are static functions, so each finds its object through the pointer that run() stores
// before installing them.
Emulation* self(x86emu_t* emu) { return static_cast<Emulation*>(emu->_private); }

}  // namespace

std::string Emulation::here() const {
    // Where the instruction being carried out begins.
    return hex(emu_->x86.saved_cs, 4) + ":" + hex(emu_->x86.saved_eip & 0xFFFF, 4);
}

// The first reason wins: a later stop, or one after a normal exit, leaves the result's text alone.
// The flag also makes the hooks refuse further work until the library returns.
void Emulation::stop(const std::string& reason) {
    if (!stopped_ && !ended_) result_.stopReason = reason;
    stopped_ = true;
    x86emu_stop(emu_);
}

void Emulation::exitWith(int code) {
    // Held-back output goes out before ended_ is set, because the program runs no further and
    // cannot push it out itself.
    flushWrite();
    flushCarriageReturn();
    result_.exitCode = code;
    ended_ = true;
    x86emu_stop(emu_);
}

unsigned Emulation::memio(x86emu_t* emu, u32 addr, u32* val, unsigned type) {
    Emulation& e = *self(emu);
    // The common case first: a read of plain memory away from the tick
    // count and from the top of the map.
    uint32_t a = addr & (kMemorySize - 1);
    unsigned kind = type & ~0xFFu;
    // The margins of 4 allow for the widest access whatever the actual size. A read at 46Ah
    // therefore takes the slow path, since 46Ah + 4 passes the tick count's start at 46Ch. Without
    // this, stale ticks or bytes from behind the text page could be returned.
    if (e.direct_ && (kind == X86EMU_MEMIO_R || kind == X86EMU_MEMIO_X) && a < kMemorySize - 4
        && (a > kMidnightAddress || a + 4 <= kTickAddress) && (a + 4 <= e.textBase_ || a >= e.textBase_ + kTextPageBytes)) {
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
            // Going byte by byte lets readByte choose the source and wrap the address for each
            // one, so a word straddling the edge of the text page or the end of memory comes out
            // right.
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

// Called before an instruction is carried out; a nonzero return ends the run. The pushed-flags
// correction comes ahead of everything but the ended test, so the program cannot read the word
// before it is put right.
int Emulation::codeCheck(x86emu_t* emu) {
    Emulation& e = *self(emu);
    if (e.stopped_ || e.ended_) return 1;
    if (e.fixPushedFlags_) {
        // libx86emu pushes bits 12-15 as an 80286 does; give them the
        // family's own.
        e.fixPushedFlags_ = false;
        // PUSHF has run by now, so SS:SP points at its word. A pushed 7246h becomes 0246h, then
        // F246h on an 8086 or 80186 class processor; on a 386 class one, the bits last loaded by
        // POPF are put in instead.
        uint32_t at = (static_cast<uint32_t>(emu->x86.R_SS) << 4) + emu->x86.R_SP;
        uint16_t flags = static_cast<uint16_t>(e.readWord(at) & 0x0FFF);
        CpuFamily f = e.pc_.cpu.family();
        if (family8086(f) || family186(f)) flags |= 0xF000;
        if (family386(f)) flags |= e.writableHighFlags_;
        e.writeWord(at, flags);
    }
    // Tested before counting: with a limit of 1000, a thousand instructions pass and the next call
    // stops the run.
    if (e.result_.instructions >= e.options_.maxInstructions) {
        e.stop("stopped after " + std::to_string(e.result_.instructions) + " instructions (the limit, see "
               + "--max-instructions) at " + e.here());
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
        // True means the first byte alone settles that the instruction is allowed everywhere. An
        // opcode given special treatment further down must be false here as well, or the early
        // return skips that treatment. Prefixes are false because the real opcode lies behind
        // them.
        bool op[256];
        Plain() {
            for (int b = 0; b < 256; ++b) {
                auto o = static_cast<uint8_t>(b);
                bool prefix = o == 0x26 || o == 0x2E || o == 0x36 || o == 0x3E || o == 0xF0 || o == 0xF2 || o == 0xF3
                              || (o >= 0x64 && o <= 0x67);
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
    // Steps over prefixes to the opcode, with the offset wrapping at 64 KB as IP does. On a family
    // without 64h to 67h the loop halts on such a byte, leaving it in op for the refusal below.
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
    // The word is not on the stack until PUSHF has run, so this only leaves a note for the next
    // codeCheck.
    if (op == 0x9C) fixPushedFlags_ = true;
    // POPF has not run yet, so the value it will load is still at SS:SP. Mask 7000h keeps bits
    // 12-14: popping 7202h makes later pushes on a 386 carry 7000h.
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
    // Only INT instructions reach the built-in services, which are chosen before the vector table
    // is looked at. A processor exception with the same number goes straight to the vector check.
    bool soft = (type & 0xFF) == INTR_TYPE_SOFT;
    if (soft) {
        switch (number) {
            case intVideo:
                video();
                return true;
            case intDisk:
                disk();
                return true;
            case intTimeOfDay:
                timeOfDay();
                return true;
            case intDosExit:
                exitWith(0);
                return true;
            case intDos:
                dos();
                return true;
            case kCriticalReturnInterrupt:
                // This number counts as a handler's return only while a critical error is open and
                // the INT comes from DOS's own segment; elsewhere it is an ordinary interrupt.
                if (!critical_.active || emu_->x86.R_CS != kDosCodeSegment) break;
                criticalReturn();
                return true;
            default:
                break;
        }
    }
    // Each vector is an offset word followed by a segment word, so INT 60h has its pair at 180h
    // and 182h. One still pointing at the BIOS's IRET means that the program installed no handler,
    // and the run stops instead of silently returning.
    uint32_t vector = static_cast<uint32_t>(readWord(number * 4u + 2)) << 16 | readWord(number * 4u);
    if (vector != (static_cast<uint32_t>(kBiosIretSegment) << 16 | kBiosIretOffset)) return false;
    if (soft)
        stop("INT " + hex(number, 2) + "h is not provided (at " + here() + ")");
    else
        stop("processor exception " + hex(number, 2) + "h at " + here() + " (no handler installed)");
    return true;
}

EmulatorResult Emulation::run(const DosProgram& program, const std::string& tail) {
    direct_ = pc_.memory.directBytes();
    textBase_ = options_.videoMode == 7 ? 0xB0000 : 0xB8000;
    for (uint32_t i = 0; i < kTextPageBytes; i += 2) {
        text_[i] = ' ';
        text_[i + 1] = 0x07;
    }
    emu_ = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
    // Must be set before the library runs, since every hook casts this pointer back without
    // testing it.
    emu_->_private = this;
    x86emu_set_memio_handler(emu_, &Emulation::memio);
    x86emu_set_code_handler(emu_, &Emulation::codeCheck);
    x86emu_set_intr_handler(emu_, &Emulation::interrupt);

    // The clock's start as a time of day, so that the ticks count from
    // midnight as the BIOS's do.
    DateTime now = pc_.clock.now();
    uint64_t nowMs = ((now.hour * 60ull + now.minute) * 60ull + now.second) * 1000ull;
    uint64_t elapsedSeconds = pc_.clock.elapsedMs() / 1000 * 1000;
    // Both values are milliseconds cut to whole seconds. If the clock passed midnight, a day is
    // added: at 00:00:10 with 25 seconds elapsed, 10000 + 86400000 - 25000 gives 86385000, or
    // 23:59:45.
    timeOfDayMs_ = nowMs >= elapsedSeconds ? nowMs - elapsedSeconds : nowMs + 86400000ull - elapsedSeconds;
    load(program, tail);
    auto& x = emu_->x86;
    // These follow load() because SI and DI copy the entry IP and SP. FLAGS starts as 0202h:
    // interrupts enabled, plus bit 1, which always reads as set.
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
        // If the library returns without a hook having asked for it, this records a reason and
        // sets stopped_, so the loop cannot spin.
        if (!ended_ && !stopped_) stop("the processor stopped at " + here());
    }
    x86emu_done(emu_);
    emu_ = nullptr;
    return result_;
}

EmulatorResult runDosProgram(Pc& pc, const DosProgram& program, const std::string& commandTail,
                             const EmulatorOptions& options) {
    // The Emulation lasts for one run and holds pc and options by reference, so changes made to
    // the simulated PC remain after it is gone.
    Emulation e(pc, options);
    return e.run(program, commandTail);
}

}  // namespace sim
