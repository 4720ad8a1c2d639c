// SCRDUMP.EXE, a helper of the DOSBox tests: "SCRDUMP /50" clears the
// screen into 80x50 text, so that a whole run stays visible; "SCRDUMP NAME"
// writes the text screen (character and attribute of every cell, row by
// row) to NAME.SCR; "SCRDUMP /BIOS" writes the BIOS's last 8 KB, FE000h to
// FFFFFh, to BIOS.BIN. Built with the DOS program, never shipped.
#include <i86.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

void call(uint8_t number, union REGPACK& r) { intr(number, &r); }

void clear(union REGPACK& r) {
    r.w.ax = r.w.bx = r.w.cx = r.w.dx = r.w.bp = r.w.si = r.w.di = 0;
    static uint8_t anchor;
    void __far* p = &anchor;
    r.w.ds = r.w.es = FP_SEG(p);
    r.w.flags = 0;
}

uint8_t peek(uint16_t segment, uint16_t offset) { return *static_cast<uint8_t __far*>(MK_FP(segment, offset)); }

void fiftyRows() {
    union REGPACK r;
    clear(r);
    r.w.ax = 0x0003;  // 80x25 colour text, cleared
    call(0x10, r);
    clear(r);
    r.w.ax = 0x1112;  // the 8x8 font: 50 rows
    r.h.bl = 0;
    call(0x10, r);
}

// count bytes from segment:0000 into a new file.
int writeFile(const char* name, uint16_t segment, uint16_t count) {
    union REGPACK r;
    clear(r);
    r.h.ah = 0x3C;
    r.w.dx = FP_OFF(name);
    call(0x21, r);
    if (r.w.flags & INTR_CF) return 1;
    uint16_t handle = r.w.ax;
    clear(r);
    r.h.ah = 0x40;
    r.w.bx = handle;
    r.w.cx = count;
    r.w.ds = segment;
    r.w.dx = 0;
    call(0x21, r);
    bool failed = (r.w.flags & INTR_CF) != 0 || r.w.ax != count;
    clear(r);
    r.h.ah = 0x3E;
    r.w.bx = handle;
    call(0x21, r);
    return failed ? 1 : 0;
}

int dump(const char* tail, uint8_t length) {
    char name[16];
    uint8_t n = 0;
    for (uint8_t i = 0; i < length && n < 8; ++i)
        if (tail[i] > ' ') name[n++] = tail[i];
    const char extension[] = ".SCR";
    for (uint8_t i = 0; extension[i] != 0; ++i) name[n++] = extension[i];
    name[n] = 0;
    uint16_t video = peek(0x0040, 0x0049) == 7 ? 0xB000 : 0xB800;
    uint16_t rows = static_cast<uint16_t>(peek(0x0040, 0x0084) + 1);
    if (rows < 25) rows = 25;
    return writeFile(name, video, static_cast<uint16_t>(rows * 160u));
}

}  // namespace

int main() {
    char tail[128];
    uint8_t length = peek(_psp, 0x80);
    if (length > 127) length = 127;
    for (uint8_t i = 0; i < length; ++i) tail[i] = static_cast<char>(peek(_psp, static_cast<uint16_t>(0x81 + i)));
    uint8_t first = 0;
    while (first < length && tail[first] == ' ') ++first;
    if (length - first >= 3 && tail[first] == '/' && tail[first + 1] == '5' && tail[first + 2] == '0') {
        fiftyRows();
        return 0;
    }
    if (length - first >= 5 && tail[first] == '/' && tail[first + 1] == 'B' && tail[first + 2] == 'I'
        && tail[first + 3] == 'O' && tail[first + 4] == 'S')
        return writeFile("BIOS.BIN", 0xFE00, 8192);
    return dump(tail + first, static_cast<uint8_t>(length - first));
}
