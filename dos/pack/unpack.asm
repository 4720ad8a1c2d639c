; The unpacker at the front of the packed HDCPROBE.EXE (dos/pack/pack.cpp
; builds it around this): 8088 code only. DOS loads the packed image at
; the load segment L (CS = L, DS = ES = the PSP). The program's own image,
; packed as LZ4 with its bytes in reverse order, follows this code and the
; program's relocations; it is unpacked from its end down to a higher
; place in the same segment, the program's load segment L + paragraphs,
; so that nothing is moved first: the packer places it far enough up that
; no byte is written before it has been read. Then the relocations are
; applied and the program starts as DOS would have started it, AX (DOS's
; drive flags), DS and ES as DOS gave them.
bits 16
cpu 8086
org 0

%include "start.inc"

; Filled in by the packer; the first word tells it where they end.
            dw entry
paragraphs  dw 0        ; the program's load segment, less L
source      dw 0        ; offset of the packed data's last byte (read first)
sourceEnd   dw 0        ; offset just below its first byte
target      dw 0        ; offset of the program image's last byte
relocations dw 0        ; their number; the table follows this code
programSS   dw 0
programSP   dw 0
programCS   dw 0
programIP   dw 0
savedAX     dw 0
savedDS     dw 0

entry:
            mov [cs:savedAX], ax
            mov [cs:savedDS], ds
            mov ax, cs
            mov ds, ax
            mov es, ax
%include "lz4.inc"

unpacked:
            RELOCATE table
            START_PROGRAM [savedDS]

table:
