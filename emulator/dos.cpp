// The DOS services the emulated program calls (INT 20h, INT 21h): the
// console and keyboard, the clock, the report file and its handles, the
// memory block, exit; and the loading of the program with its PSP and
// command tail.
#include "emulator/emulation.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>

#include "sim/hostio.h"
#include "sim/text.h"

namespace sim {

namespace {

// Handles 0 to 4 are the standard devices, and several tests below take "greater than 4" to mean
// something else, so these four numbers must stay above 4. The report, its duplicate and the
// program file each count as open only while their flag is set; the console handle has no flag.
constexpr int kReportHandle = 5;
constexpr int kConsoleHandle = 6;
constexpr int kDuplicateHandle = 7;  // the report's, from function 45h
constexpr int kProgramHandle = 8;    // the program's own file

// The names the program's own file answers to: the path after the
// environment, and itself in C:\, the current directory.
bool namesProgram(const std::string& name) {
    // Upper case on both sides, since DOS names ignore case.
    std::string n = upperCase(name);
    return n == "C:\\HDCPROBE.EXE" || n == "\\HDCPROBE.EXE" || n == "C:HDCPROBE.EXE" || n == "HDCPROBE.EXE";
}

}  // namespace

bool Emulation::isProgramHandle(uint16_t handle) const { return handle == kProgramHandle && programOpen_; }

// Serves the program's own file from memory. At the end AX is short or 0 with carry clear, which
// is how DOS tells end of file.
void Emulation::dosRead() {
    auto& x = emu_->x86;
    if (!isProgramHandle(x.R_BX)) {
        // The keyboard is read through functions 08h and 0Bh; the report
        // is only written.
        dosError(x.R_BX == kReportHandle && reportOpen_ ? 5 : 6);
        return;
    }
    size_t size = programFile_->size();
    // A seek may have left the position beyond the end. Clamping it keeps the subtraction below
    // from wrapping: size 1000 and position 1200 give from 1000 and count 0.
    size_t from = std::min(programPosition_, size);
    size_t count = std::min<size_t>(x.R_CX, size - from);
    // The offset is cut to 16 bits for each byte, so a buffer that starts at DS:FFFFh goes on at
    // DS:0000 instead of running into the next segment.
    for (size_t i = 0; i < count; ++i)
        writeByte(linear(x.R_DS, static_cast<uint16_t>(x.R_DX + i)), (*programFile_)[from + i]);
    programPosition_ = from + count;
    x.R_AX = static_cast<uint16_t>(count);
    setCarry(false);
}

bool Emulation::isReportHandle(uint16_t handle) const {
    return (handle == kReportHandle && reportOpen_) || (handle == kDuplicateHandle && duplicateOpen_);
}

// Ends at the zero byte or after max bytes, so a name without a terminator comes back cut rather
// than read on without end.
std::string Emulation::asciiz(uint16_t segment, uint16_t offset, size_t max) {
    std::string s;
    for (size_t i = 0; i < max; ++i) {
        uint8_t b = readByte(linear(segment, static_cast<uint16_t>(offset + i)));
        if (b == 0) break;
        s += static_cast<char>(b);
    }
    return s;
}

Emulation::Registers Emulation::registers() const {
    const auto& x = emu_->x86;
    return {x.R_AX, x.R_BX, x.R_CX, x.R_DX, x.R_SI, x.R_DI, x.R_BP,
            x.R_SP, x.R_DS, x.R_ES, x.R_SS, x.R_CS, x.R_IP, static_cast<uint16_t>(x.R_FLG)};
}

// Counterpart of registers(). Segments go through the library's setter because it also keeps a
// base address for each; a plain assignment would leave that base at the old segment.
void Emulation::setRegisters(const Registers& r) {
    auto& x = emu_->x86;
    x.R_AX = r.ax;
    x.R_BX = r.bx;
    x.R_CX = r.cx;
    x.R_DX = r.dx;
    x.R_SI = r.si;
    x.R_DI = r.di;
    x.R_BP = r.bp;
    x.R_SP = r.sp;
    x86emu_set_seg_register(emu_, x.R_DS_SEL, r.ds);
    x86emu_set_seg_register(emu_, x.R_ES_SEL, r.es);
    x86emu_set_seg_register(emu_, x.R_SS_SEL, r.ss);
    x86emu_set_seg_register(emu_, x.R_CS_SEL, r.cs);
    x.R_EIP = r.ip;
    x.R_FLG = r.flags;
}

// SP drops before the write, as on the 8086, and wraps in 16 bits: SP 0000h becomes FFFEh.
void Emulation::push(uint16_t value) {
    auto& x = emu_->x86;
    x.R_SP = static_cast<uint16_t>(x.R_SP - 2);
    writeWord(linear(x.R_SS, x.R_SP), value);
}

// Asked before the report's disk is touched. On "raised" the caller must return at once and leave
// the registers alone: the error has been answered already, or will be when the program's handler
// returns, and the function may have run again from its start by then.
Emulation::DiskCall Emulation::diskCall(bool writing) {
    DosFile::Disk disk = file().disk();
    // After an ignored create there is no file behind the handle, so later calls raise the error
    // again even if the disk is ready by now.
    if (disk == DosFile::Disk::ready && !reportIgnored_) return DiskCall::go;
    // True only while answerCritical() runs the function again for Ignore; without this test the
    // second pass would raise the same error once more.
    if (ignoring_) return DiskCall::ignored;
    auto& x = emu_->x86;
    critical_.active = true;
    critical_.code = disk == DosFile::Disk::notReady ? 0x02 : 0x00;
    // Taken before anything changes: these registers go into the handler's frame and later bring
    // the function back for a retry.
    critical_.caller = registers();
    // Vector 24h lies at 0000:0090h, offset first and segment at 0092h. If it still points to
    // DOS's own handler, the question is asked here and no emulated code runs.
    uint16_t offset = readWord(0x24 * 4u), segment = readWord(0x24 * 4u + 2);
    if (segment == kDosCodeSegment && offset == kDosCriticalOffset) {
        std::string error = std::string(critical_.code == 0 ? "Write protect" : "Not ready") + " error "
                            + (writing ? "writing" : "reading") + " drive C";
        uint8_t answer = dosPrompt(error);
        critical_.active = false;
        if (!stopped_) answerCritical(answer);
        return DiskCall::raised;
    }
    const Registers& c = critical_.caller;
    // AX goes last and so lies nearest the handler's return frame, the order a DOS handler
    // expects. With the three words below, 15 words are pushed: SP 0200h becomes 01E2h.
    for (uint16_t v : {c.flags, c.cs, c.ip, c.es, c.ds, c.bp, c.di, c.si, c.dx, c.cx, c.bx, c.ax}) push(v);
    // INT 24h's own return, into DOS.
    push(c.flags);
    // The handler's IRET lands here, on the INT instruction that load() writes, and
    // criticalReturn() takes over from there.
    push(kDosCodeSegment);
    push(kCriticalReturnOffset);
    // AH: a disk, the data area, writing or not; from DOS 3.1 on, also
    // that Fail, Retry and Ignore may be answered.
    x.R_AH = static_cast<uint8_t>((writing ? 0x01 : 0x00) | 0x06 | (dos31() ? 0x38 : 0x00));
    // For a write AH is now 3Fh from DOS 3.1 on (01h, 06h and 38h together) and 07h before.
    x.R_AL = 2;  // drive C:
    x.R_DI = critical_.code;
    x.R_BP = kDosCodeSegment;
    x.R_SI = kDiskDeviceOffset;
    // A handler starts as after a real INT, with interrupts and single step off. The caller's own
    // flags come back from the saved registers.
    x.R_FLG &= ~(F_IF | F_TF);
    x86emu_set_seg_register(emu_, x.R_CS_SEL, segment);
    x.R_EIP = offset;
    return DiskCall::raised;
}

void Emulation::criticalReturn() {
    // The answer must be read first, since restoring the caller's registers overwrites AL.
    uint8_t answer = emu_->x86.R_AL;
    critical_.active = false;
    // The frame DOS built goes: the caller's registers as they were.
    setRegisters(critical_.caller);
    answerCritical(answer);
}

// 0 is Ignore, 1 Retry, 2 Abort, 3 Fail; other values end the program like Abort. Ignore and Retry
// call dos() again, which works only because the registers hold the caller's values once more,
// with the function number in AH.
void Emulation::answerCritical(uint8_t answer) {
    // Before DOS 3.1 there is no Fail: DOS takes it for Abort.
    if (answer == 3 && !dos31()) answer = 2;
    switch (answer) {
        case 0:
            // Set for this one run only, so that the next call can raise an error of its own.
            ignoring_ = true;
            dos();
            ignoring_ = false;
            return;
        case 1:
            dos();
            return;
        // Fail does not run the function again. Write protect (00h) becomes error 13h, not ready
        // (02h) becomes 15h.
        case 3:
            // The extended error of the device error.
            dosError(static_cast<uint16_t>(0x13 + critical_.code));
            return;
        default:
            result_.aborted = true;
            exitWith(0);
            return;
    }
}

// DOS's own handler: its question on the console, a key for the answer.
uint8_t Emulation::dosPrompt(const std::string& error) {
    // Fail is offered from DOS 3.1 on, and the key F is accepted under the same condition below.
    std::string question = dos31() ? "Abort, Retry, Ignore, Fail?" : "Abort, Retry, Ignore?";
    auto say = [this](const std::string& text) {
        for (char c : text) teletype(static_cast<uint8_t>(c));
    };
    say("\r\n" + error + "\r\n");
    for (;;) {
        say(question + " ");
        // The question must be on the console before the wait. The held character goes first, then
        // the held carriage return, in the order the program sent them.
        flushWrite();
        flushCarriageReturn();
        while (!pc_.keyboard.keyWaiting()) {
        }
        if (pc_.keyboard.ended()) {
            // DOS would wait there for good.
            stop("DOS asks \"" + question + "\" (" + error + ") and no key is left to answer it");
            // This value is not acted on: diskCall() looks at stopped_ before it passes an answer
            // on.
            return 2;
        }
        // The cast to unsigned char matters: toupper() is undefined for negative values, which a
        // plain char above 7Fh can be.
        char key = static_cast<char>(std::toupper(static_cast<unsigned char>(pc_.keyboard.takeKey())));
        teletype(static_cast<uint8_t>(key));
        say("\r\n");
        if (key == 'A') return 2;
        if (key == 'R') return 1;
        if (key == 'I') return 0;
        // Another key, or F before DOS 3.1, goes round again: the question is repeated without the
        // error line.
        if (key == 'F' && dos31()) return 3;
    }
}

void Emulation::dosCreate() {
    auto& x = emu_->x86;
    std::string name = asciiz(x.R_DS, x.R_DX);
    std::string upper = upperCase(name);
    if (upper != DosFile::kName && upper != std::string(".\\") + DosFile::kName) {
        stop("INT 21h function 3Ch for '" + name + "' is not provided (only " + DosFile::kName
             + " in the current directory)");
        return;
    }
    // A new create starts afresh; a flag left from an earlier ignored one would make diskCall()
    // raise an error on a ready disk.
    reportIgnored_ = false;
    DiskCall disk = diskCall(true);
    if (disk == DiskCall::raised) return;
    if (disk == DiskCall::go && !file().create()) {
        int error = file().error();
        // A read-only file system is a write-protected disk.
        if (error == EROFS) {
            // The state is set first so that diskCall() finds the disk protected and raises the
            // error while the caller's registers are still whole. A retry then meets it at the
            // first diskCall() above, before the host is asked again.
            file().setDisk(DosFile::Disk::writeProtected);
            diskCall(true);
            return;
        }
        // 3 is path not found, 4 too many open files, 5 access denied.
        dosError(error == ENOENT || error == ENOTDIR ? 3 : error == EMFILE ? 4 : 5);
        return;
    }
    // Ignored: DOS 2 carries on with a handle, though nothing was made.
    if (disk == DiskCall::ignored) reportIgnored_ = true;
    reportOpen_ = true;
    // The new report takes handle 5 again, so a duplicate of the earlier one stops counting as
    // open.
    duplicateOpen_ = false;
    x.R_AX = kReportHandle;
    setCarry(false);
}

void Emulation::commitReport() {
    if (!reportIgnored_) file().commit();
}

void Emulation::dosWrite() {
    auto& x = emu_->x86;
    uint16_t handle = x.R_BX, count = x.R_CX;
    bool report = handle == kReportHandle && reportOpen_;
    // Only the report can raise a disk error; console output goes past the check.
    DiskCall disk = report ? diskCall(true) : DiskCall::go;
    if (disk == DiskCall::raised) return;
    std::string bytes;
    for (uint16_t i = 0; i < count; ++i)
        bytes += static_cast<char>(readByte(linear(x.R_DS, static_cast<uint16_t>(x.R_DX + i))));
    // Success is assumed here, and only a failing branch below changes AX or carry. An ignored
    // write therefore claims all its bytes, though none were stored.
    setCarry(false);
    x.R_AX = count;
    if (disk == DiskCall::ignored) return;
    if (handle == 1 || handle == kConsoleHandle) {
        for (char c : bytes) teletype(static_cast<uint8_t>(c));
    } else if (handle == 2) {
        // What the console still holds back goes out first, so that the two outputs keep their
        // order.
        flushWrite();
        flushCarriageReturn();
        if (options_.standardError) {
            options_.standardError->append(bytes);
        } else {
            std::string reason;
            writeAll(2, bytes.data(), bytes.size(), reason);
        }
    } else if (report) {
        DosFile& f = file();
        size_t at = f.position();
        auto space = f.space();
        // The limit is compared with where the write would end. With space 1000 and a file of 900
        // bytes, 100 more at the end pass and 200 are refused. Writing over bytes the file already
        // has is not refused, even if it is larger than the limit.
        if (count > 0 && space && at + count > std::max(*space, f.size()) && !options_.writeWhatFits) {
            // Too little room for the whole: MS-DOS and PC DOS write none
            // of it, FreeDOS what fits (the file takes what fits).
            x.R_AX = 0;
            return;
        }
        // No bytes: the file ends at its pointer.
        size_t landed = 0;
        // This is how DOS sets a file's length: move the pointer to 4096, write no bytes, and the
        // file is 4096 long.
        bool written = count == 0 ? f.resize(at) : f.write(bytes.data(), bytes.size(), &landed);
        if (written) return;
        // DOS tells a full disk by fewer bytes written than asked.
        if (count != 0 && (f.error() == ENOSPC || f.error() == EFBIG))
            x.R_AX = static_cast<uint16_t>(landed);
        else
            dosError(5);
    } else {
        dosError(6);  // invalid handle
    }
}

void Emulation::dosClose() {
    auto& x = emu_->x86;
    if (isProgramHandle(x.R_BX)) {
        programOpen_ = false;
        setCarry(false);
        return;
    }
    bool report = (x.R_BX == kReportHandle && reportOpen_) || (x.R_BX == kDuplicateHandle && duplicateOpen_);
    // Its directory entry is written.
    DiskCall disk = report ? diskCall(true) : DiskCall::go;
    if (disk == DiskCall::raised) return;
    setCarry(false);
    if (x.R_BX == kReportHandle && reportOpen_) {
        // The handle is gone even if closing the file fails below; the program learns of that
        // through error 5.
        reportOpen_ = false;
        // The host file is closed only if the disk answered and a file was made. An ignored close
        // counts as done.
        bool closed = disk != DiskCall::go || reportIgnored_ || file().close();
        reportIgnored_ = false;
        if (!closed) dosError(5);
    } else if (x.R_BX == kDuplicateHandle && duplicateOpen_) {
        // The file stays open through its own handle: DOS brings its
        // directory entry up to date, as a commit does.
        duplicateOpen_ = false;
        if (disk == DiskCall::go) commitReport();
    } else if (x.R_BX > 4 && x.R_BX != kConsoleHandle) {
        // Handles 0 to 4 and the console may be closed without effect, so only other numbers that
        // are not open end up here.
        dosError(6);
    }
}

// Besides the program's INT 21h, answerCritical() calls this to repeat a function. One that uses
// the report's disk must therefore call diskCall() before it changes a register.
void Emulation::dos() {
    auto& x = emu_->x86;
    uint8_t function = x.R_AH;
    switch (function) {
        case dosTerminate:
            exitWith(0);
            return;
        case dosDisplayChar:
            teletype(x.R_DL);
            return;
        case dosDisplayString: {
            // The count ends a string that has no "$" after FFFFh characters.
            for (uint16_t i = 0; i < 0xFFFF; ++i) {
                uint8_t b = readByte(linear(x.R_DS, static_cast<uint16_t>(x.R_DX + i)));
                if (b == '$') break;
                teletype(b);
            }
            return;
        }
        case dosRawInput:
        case dosKeyInput:
            flushWrite();
            flushCarriageReturn();
            while (!pc_.keyboard.keyWaiting()) {
            }
            x.R_AL = static_cast<uint8_t>(pc_.keyboard.takeKey());
            return;
        case dosInputStatus:
            flushWrite();
            flushCarriageReturn();
            x.R_AL = pc_.keyboard.keyWaiting() ? 0xFF : 0x00;
            return;
        case dosCurrentDrive:
            x.R_AL = 2;  // C:
            return;
        case dosSetVector:
            // Four bytes per vector, offset then segment. A program's INT 24h handler arrives this
            // way, and diskCall() finds it there.
            writeWord(x.R_AL * 4u, x.R_DX);
            writeWord(x.R_AL * 4u + 2, x.R_DS);
            return;
        case dosGetVector:
            x.R_BX = readWord(x.R_AL * 4u);
            x86emu_set_seg_register(emu_, x.R_ES_SEL, readWord(x.R_AL * 4u + 2));
            return;
        case dosGetDate: {
            DateTime now = pc_.clock.now();
            struct tm t {};
            // struct tm counts years from 1900 and months from 0. timegm() does not depend on the
            // host's time zone, and its weekday, 0 for Sunday, is numbered as DOS numbers it.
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
        case dosGetTime: {
            DateTime now = pc_.clock.now();
            x.R_CH = static_cast<uint8_t>(now.hour);
            x.R_CL = static_cast<uint8_t>(now.minute);
            x.R_DH = static_cast<uint8_t>(now.second);
            x.R_DL = 0;
            return;
        }
        case dosGetVersion:
            x.R_AL = options_.dosVersion.major;
            x.R_AH = options_.dosVersion.minor;
            x.R_BX = 0;
            x.R_CX = 0;
            return;
        case dosCreateFile:
            dosCreate();
            return;
        case dosCloseFile:
            dosClose();
            return;
        case dosDuplicateHandle:
            // There is one duplicate at a time; it must be closed before the next is given.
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
        case dosCommitFile:
            if (isReportHandle(x.R_BX) && diskCall(true) != DiskCall::go) return;
            setCarry(false);
            if (isReportHandle(x.R_BX))
                commitReport();
            else if (x.R_BX > 4 && x.R_BX != kConsoleHandle)
                dosError(6);
            return;
        case dosWriteFile:
            dosWrite();
            return;
        case dosReadFile:
            dosRead();
            return;
        case dosMoveFilePointer: {
            if (isProgramHandle(x.R_BX)) {
                if (x.R_AL > 2) {
                    dosError(1);
                    return;
                }
                int64_t from = x.R_AL == 0   ? 0
                               : x.R_AL == 1 ? static_cast<int64_t>(programPosition_)
                                             : static_cast<int64_t>(programFile_->size());
                // CX:DX is a signed distance. From the end of a 5000-byte file, FFFFh:FFF0h is -16
                // and gives 4984, returned as DX 0000h and AX 1378h.
                int64_t to = from + static_cast<int32_t>((static_cast<uint32_t>(x.R_CX) << 16) | x.R_DX);
                // A target before the start is refused and the position stays as it was; one past
                // the end is accepted.
                if (to < 0) {
                    dosError(0x19);
                    return;
                }
                programPosition_ = static_cast<size_t>(to);
                x.R_DX = static_cast<uint16_t>(static_cast<uint64_t>(to) >> 16);
                x.R_AX = static_cast<uint16_t>(to);
                setCarry(false);
                return;
            }
            if (!isReportHandle(x.R_BX)) {
                dosError(6);
                return;
            }
            if (x.R_AL > 2) {
                dosError(1);  // no such method
                return;
            }
            int64_t from = x.R_AL == 0   ? 0
                           : x.R_AL == 1 ? static_cast<int64_t>(file().position())
                                         : static_cast<int64_t>(file().size());
            int64_t to = from + static_cast<int32_t>((static_cast<uint32_t>(x.R_CX) << 16) | x.R_DX);
            if (to < 0) {
                dosError(0x19);  // seek error
                return;
            }
            file().seek(static_cast<size_t>(to));
            x.R_DX = static_cast<uint16_t>(static_cast<uint64_t>(to) >> 16);
            x.R_AX = static_cast<uint16_t>(to);
            setCarry(false);
            return;
        }
        case dosIoctl:
            if (x.R_AL == 0x00) {
                // Handles 0 to 4 are the console devices, the report a file.
                if (x.R_BX <= 4) {
                    // Bit 7 marks a character device, bit 0 the console's input and bit 1 its
                    // output. The file's answer below has bit 7 clear and drive 2, C:, in its low
                    // bits.
                    x.R_DX = x.R_BX == 0 ? 0x80D1 : x.R_BX == 1 ? 0x80D2 : 0x80C0;
                } else if ((x.R_BX == kReportHandle && reportOpen_) || isProgramHandle(x.R_BX)) {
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
        case dosCurrentDirectory: {
            // The current directory is the root: an empty path.
            writeByte(linear(x.R_DS, x.R_SI), 0);
            x.R_AX = 0x0100;
            setCarry(false);
            return;
        }
        case dosResizeBlock: {
            uint32_t most = kDosMemoryTop - x.R_ES;
            if (x.R_ES != kDosPspSegment) {
                dosError(9);  // not a memory block
                return;
            }
            // The granted size is not recorded, only checked against the top of memory. On refusal
            // BX carries the largest size possible, with which a program can ask again.
            if (x.R_BX > most) {
                dosError(8);
                x.R_BX = static_cast<uint16_t>(most);
                return;
            }
            setCarry(false);
            return;
        }
        case dosExit:
            exitWith(x.R_AL);
            return;
        case dosOpenFile: {
            // The console device, where the C library's fatal messages go.
            std::string name = asciiz(x.R_DS, x.R_DX);
            if (upperCase(name) == "CON") {
                x.R_AX = kConsoleHandle;
                setCarry(false);
                return;
            }
            // The low three bits are the access mode, 0 for reading only; the sharing bits above
            // them do not matter. Asking to write falls through to "file not found".
            if (namesProgram(name) && (x.R_AL & 7) == 0) {
                if (programOpen_) {
                    dosError(4);  // too many open files: one handle is kept
                    return;
                }
                programOpen_ = true;
                programPosition_ = 0;
                x.R_AX = kProgramHandle;
                setCarry(false);
                return;
            }
            // No other file is on the emulated disk.
            dosError(2);
            return;
        }
        case dosGetPsp:
        case dosGetPspAddress:
            x.R_BX = kDosPspSegment;
            return;
        default:
            break;
    }
    stop("INT 21h function " + hex(function, 2) + "h is not provided (at " + here() + ")");
}

void Emulation::load(const DosProgram& program, const std::string& tail) {
    Memory& m = pc_.memory;
    // Only the address is kept, and dosRead() uses it later, so the DosProgram must outlive the
    // run.
    programFile_ = &program.file;
    programOpen_ = false;
    uint32_t env = kDosEnvironmentSegment * 16u;
    // Each setting ends in a zero and an empty one ends the list; then come the word 0001h and the
    // program's path. The zeros are added one by one because a string literal would be cut at its
    // first.
    std::string environment = std::string("COMSPEC=C:\\COMMAND.COM") + '\0' + "PATH=C:\\" + '\0' + '\0' + '\x01' + '\0'
                              + (program.exe ? "C:\\HDCPROBE.EXE" : "C:\\PROGRAM.COM") + '\0';
    for (size_t i = 0; i < environment.size(); ++i)
        m.write(env + static_cast<uint32_t>(i), static_cast<uint8_t>(environment[i]));

    // DOS's own INT 24h handler, where a program's returns to, and the
    // disk driver's header: no next driver, a block device.
    uint32_t code = kDosCodeSegment * 16u;
    // diskCall() knows this address and does not run it; the IRET is for a program that calls the
    // old vector itself.
    m.write(code + kDosCriticalOffset, 0xCF);  // IRET
    m.write(code + kCriticalReturnOffset, 0xCD);
    m.write(code + kCriticalReturnOffset + 1, kCriticalReturnInterrupt);
    for (uint32_t i = 0; i < 4; ++i) m.write(code + kDiskDeviceOffset + i, 0xFF);
    auto putLinearWord = [&m](uint32_t at, uint16_t v) {
        m.write(at, static_cast<uint8_t>(v));
        m.write(at + 1, static_cast<uint8_t>(v >> 8));
    };
    putLinearWord(0x24 * 4u, kDosCriticalOffset);
    putLinearWord(0x24 * 4u + 2, kDosCodeSegment);

    uint32_t psp = kDosPspSegment * 16u;
    auto put = [&](uint32_t at, uint8_t v) { m.write(psp + at, v); };
    auto putWord = [&](uint32_t at, uint16_t v) { putLinearWord(psp + at, v); };
    put(0x00, 0xCD);  // INT 20h
    put(0x01, 0x20);
    putWord(0x02, kDosMemoryTop);
    putWord(0x12, kDosCriticalOffset);  // INT 24h as DOS puts it back at the end
    putWord(0x14, kDosCodeSegment);
    putWord(0x16, kDosPspSegment);  // its own parent, as the shell's is
    // The table is there for the program to read. The DOS functions above go by their own flags
    // and do not look at it.
    const uint8_t handles[20] = {1,    1,    1,    0,    2,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 20; ++i) put(0x18 + i, handles[i]);
    putWord(0x2C, kDosEnvironmentSegment);
    // The table's length, then a far pointer to it: offset 18h in this same PSP.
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
    // The length leaves out the carriage return that follows the text.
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
    // The PSP takes 256 bytes, 10h paragraphs, and the image starts right behind it.
    uint16_t loadSegment = kDosPspSegment + 0x10;
    uint32_t base = loadSegment * 16u;
    m.load(base, program.image);
    // Each entry is a segment and offset within the image, where a segment value awaits the load
    // address. With load segment 1010h, entry 0002h:0005h means the word at base + 25h, and 0012h
    // there becomes 1022h. The image must be in memory before this.
    for (const auto& r : program.relocations) {
        uint32_t at = base + r.first * 16u + r.second;
        uint16_t v = static_cast<uint16_t>(m.read(at) | (m.read(at + 1) << 8));
        v = static_cast<uint16_t>(v + loadSegment);
        m.write(at, static_cast<uint8_t>(v));
        m.write(at + 1, static_cast<uint8_t>(v >> 8));
    }
    x86emu_set_seg_register(emu_, x.R_CS_SEL, static_cast<uint16_t>(loadSegment + program.cs));
    x86emu_set_seg_register(emu_, x.R_SS_SEL, static_cast<uint16_t>(loadSegment + program.ss));
    // DS and ES point to the PSP, not to the program's data: that is where it finds its command
    // tail.
    x86emu_set_seg_register(emu_, x.R_DS_SEL, kDosPspSegment);
    x86emu_set_seg_register(emu_, x.R_ES_SEL, kDosPspSegment);
    x.R_EIP = program.ip;
    x.R_ESP = program.sp;
}

std::optional<std::string> dosCommandTail(const std::vector<std::string>& switches) {
    // A blank before the first, as COMMAND.COM passes it.
    std::string tail = switches.empty() ? "" : " " + commandTailOf(switches);
    // The tail has 128 bytes at PSP:80h, less one for the length and one for the carriage return.
    // The blank in front counts towards the 126; with no switches the tail is empty, without a
    // blank.
    if (tail.size() > 126) return std::nullopt;
    return tail;
}

}  // namespace sim
