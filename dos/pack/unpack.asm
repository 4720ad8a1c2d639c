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
            mov si, [source]
            mov di, [target]
            mov bp, [sourceEnd]
            std
            xor ax, ax
; A sequence: a token (literal count in its high four bits, match length
; less 4 in its low four, 15 meaning more in bytes of 255 and one below),
; the literals, then the match's distance: two bytes, low first. The last
; sequence is literals alone. Matches lie above, at DI + distance, and go
; byte by byte, so that a distance below the length repeats.
token:
            lodsb
            mov bl, al
            mov cl, 4
            shr al, cl
            mov cx, ax
            cmp al, 15
            je moreLiterals
literals:
            rep movsb
            cmp si, bp
            je unpacked
            lodsb
            mov dl, al
            lodsb
            mov dh, al
            mov al, bl
            and al, 15
            mov cx, ax
            cmp al, 15
            je moreMatch
match:
            add cx, 4
            mov bx, si
            mov si, di
            add si, dx
            rep movsb
            mov si, bx
            jmp token
moreLiterals:
            lodsb
            add cx, ax
            cmp al, 255
            je moreLiterals
            jmp literals
moreMatch:
            lodsb
            add cx, ax
            cmp al, 255
            je moreMatch
            jmp match

unpacked:
            cld
            mov dx, cs
            add dx, [paragraphs]
            mov si, table
            mov cx, [relocations]
            jcxz start
relocate:
            lodsw
            mov bx, ax
            lodsw
            add ax, dx
            mov es, ax
            add [es:bx], dx
            loop relocate
start:
            mov ax, [programSS]
            add ax, dx
            mov bx, [programSP]
            mov cx, [programCS]
            add cx, dx
            mov si, [programIP]
            mov di, [savedAX]
            mov dx, [savedDS]
            ; interrupts off while SS and SP disagree (early 8088s do not
            ; hold them off after a move to SS)
            cli
            mov ss, ax
            mov sp, bx
            sti
            push cx
            push si
            mov ds, dx
            mov es, dx
            mov ax, di
            retf

table:
