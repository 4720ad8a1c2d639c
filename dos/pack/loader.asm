; The first part of HDCPROBE.EXE, the only part DOS loads (8088 code
; only; dos/pack/pack.cpp fills in its fields and puts the rest behind it
; in the file). A floppy reads a kilobyte in about a tenth of a second, so
; the banner shows as soon as these few hundred bytes are in. Then this
; part judges the command line as the program does, shows the 3-second
; wait and reads the rest during it: the program's relocations and its
; image packed as for unpack.asm, after a stamp of this build. It unpacks
; them where unpack.asm would have, relocates, waits out what is left of
; the 3 seconds and starts the program as DOS would have, with a note in
; its data of what was shown already.
;
; The text goes to the screen exactly as the program's own console writes
; it (dos/console.cpp): straight into the text buffer of modes 2, 3 and 7,
; in the horizontal retrace on a CGA, the lines past the bottom row held
; and brought in by one scroll; the BIOS's teletype in any other mode.
bits 16
cpu 8086
org 0

%include "version.inc"
%include "start.inc"

WAIT_TICKS  equ 56      ; 3000 ms as the program's delay counts it: ceil(3000 / 54.9254) + 1
HELD_ROWS   equ 24      ; rows held back at the bottom, at most 80 columns
MAX_WORDS   equ 4       ; the words a command tail may have

; Filled in by the packer; the first word tells it where they end.
            dw entry
            dw codeEnd
paragraphs  dw 0        ; the program's load segment, less ours
source      dw 0        ; offset of the packed data's last byte (read first)
sourceEnd   dw 0        ; offset just below its first byte
target      dw 0        ; offset of the program image's last byte
relocations dw 0        ; their number; their table is the rest's start
programSS   dw 0
programSP   dw 0
programCS   dw 0
programIP   dw 0
restLow     dw 0        ; where the rest lies in the file, past the stamp
restHigh    dw 0
restBytes   dw 0        ; its size: relocations and packed data
restAt      dw 0        ; where it goes: the offset just past this part
stamp       dw 0, 0     ; this build's, just before the rest in the file
noteAt      dw 0        ; offset of the program's note of what was shown
scratchAt   dw 0        ; 4 KB past the program's image, free until it runs

entry:
            mov [cs:savedAX], ax
            mov [cs:psp], ds
            mov ax, cs
            mov ds, ax
            cld
            mov ax, [scratchAt]
            mov [cellsAt], ax
            add ax, HELD_ROWS * 160
            mov [pathAt], ax

            call prepareConsole
            xor cx, cx
            call writeLine
            mov si, asterisks
            mov cx, 55
            call writeLine
            mov si, title
            mov cx, 55
            call writeLine
            mov si, subtitle
            mov cx, 55
            call writeLine
            mov si, asterisks
            mov cx, 55
            call writeLine
            xor cx, cx
            call writeLine

            call judgeTail
            cmp al, MAX_WORDS
            jbe judged
            xor cx, cx
            call writeLine
            mov si, tooMany
            mov cx, tooManyEnd - tooMany
            call writeLine
            mov si, aborting
            mov cx, abortingEnd - aborting
            call writeLine
            call placeCursor
            mov ax, 4C00h
            int 21h

judged:
            cmp byte [helpAsked], 0
            je waitShown
            ; The help is the program's: the rest is loaded at once.
            mov byte [note], 1
            call placeCursor
            call loadRest
            jc notLoaded
            jmp startProgram
waitShown:
            mov si, waiting
            mov cx, waitingEnd - waiting
            call write
            call placeCursor
            sti
            mov ax, 40h
            mov es, ax
            mov ax, [es:6Ch]
            mov [startTick], ax
            mov byte [note], 2
            call loadRest
            jc notLoaded
            ; The ticks gone while loading count; the rest are waited out
            ; one change of the tick count's low word at a time. At
            ; midnight the count starts again from 0, and the wait from here.
            mov ax, 40h
            mov es, ax
            mov bx, WAIT_TICKS
            mov dx, [es:6Ch]
            mov ax, dx
            sub ax, [startTick]
            cmp ax, 8000h
            jae ticking
            sub bx, ax
            jbe startProgram
ticking:
            mov ax, [es:6Ch]
            cmp ax, dx
            je ticking
            mov dx, ax
            dec bx
            jnz ticking

startProgram:
            mov bx, [noteAt]
            mov al, [note]
            mov [bx], al
            mov dx, cs
            add dx, [paragraphs]
            START_PROGRAM [psp]

; One line on standard error, on a line of its own, and exit code 1.
notLoaded:
            call startOwnLine
            mov dx, cannotLoad
            mov cx, cannotLoadEnd - cannotLoad
            mov bx, 2
            mov ah, 40h
            int 21h
            mov ax, 4C01h
            int 21h

; --- the command line ------------------------------------------------------

; The words of the tail in the PSP (at most 127 bytes, up to its carriage
; return, cut at bytes 00h-20h) counted into AL; helpAsked set when the
; first is ?, /? or /HELP in any case.
judgeTail:
            mov es, [psp]
            xor ch, ch
            mov cl, [es:80h]
            cmp cl, 127
            jbe .counted
            mov cl, 127
.counted:
            mov si, 81h
            xor bx, bx              ; BL words, BH inside one
            xor dx, dx              ; DX the first word's length
            mov di, si              ; DI its start
.next:
            jcxz .done
            mov al, [es:si]
            cmp al, 0Dh
            je .done
            cmp al, 20h
            jbe .blank
            test bh, bh
            jnz .inside
            inc bl
            mov bh, 1
            cmp bl, 1
            jne .inside
            mov di, si
.inside:
            cmp bl, 1
            jne .step
            inc dx
            jmp .step
.blank:
            xor bh, bh
.step:
            inc si
            dec cx
            jmp .next
.done:
            mov si, di
            cmp dx, 1
            jne .two
            cmp byte [es:si], '?'
            je .help
.two:
            cmp dx, 2
            jne .five
            cmp word [es:si], '/?'
            je .help
.five:
            cmp dx, 5
            jne .judged
            mov di, helpWord
            mov cx, 5
.letter:
            mov al, [es:si]
            cmp al, 'a'
            jb .upper
            cmp al, 'z'
            ja .upper
            sub al, 'a' - 'A'
.upper:
            cmp al, [di]
            jne .judged
            inc si
            inc di
            loop .letter
.help:
            mov byte [helpAsked], 1
.judged:
            mov al, bl
            ret

; --- finding and reading the rest ---------------------------------------------

; The rest read into its place, unpacked and relocated; carry set when no
; file holds this build's rest. The file is the one DOS ran: from DOS 3 on
; its path follows the environment; DOS 2 passed it to EXEC from
; COMMAND.COM, whose registers are still on its stack. Else it is looked
; for as COMMAND.COM looks: the current directory, PATH, then each floppy
; drive's current directory. Each candidate must hold the stamp. No disk
; error asks "Abort, Retry, Ignore?": the candidate is only passed over.
loadRest:
            mov ah, 30h
            int 21h
            mov [dosVersion], ax
            mov ax, 3524h
            int 21h
            mov [oldCritical], bx
            mov [oldCritical + 2], es
            ; Fail from DOS 3.1 on; DOS 2 and 3.0 know only Ignore, and the
            ; call then counts as failed.
            mov byte [criticalAnswer], 0
            mov ax, [dosVersion]
            cmp al, 3
            jb .answered
            ja .fail
            cmp ah, 10
            jb .answered
.fail:
            mov byte [criticalAnswer], 3
.answered:
            mov dx, onCritical
            mov ax, 2524h
            int 21h
            call findRest
            pushf
            push ds
            lds dx, [oldCritical]
            mov ax, 2524h
            int 21h
            pop ds
            popf
            jnc .found
            ret
.found:
            mov ax, cs
            mov es, ax
%include "lz4.inc"
unpacked:
            RELOCATE [restAt]
            clc
.ret:
            ret

onCritical:
            mov byte [cs:criticalSeen], 1
            mov al, [cs:criticalAnswer]
            iret

findRest:
            mov es, [psp]
            mov es, [es:2Ch]
            cmp byte [dosVersion], 3
            jb .exec
            ; the environment: its strings, an empty one, a count of 1, the path
            mov ax, es
            test ax, ax
            jz .exec
            xor si, si
.end:
            cmp word [es:si], 0
            je .ended
            inc si
            cmp si, 8000h
            jb .end
            jmp .exec
.ended:
            cmp word [es:si + 2], 1
            jne .exec
            add si, 4
            call copyName
            jc .exec
            call tryPath
            jnc .ret
.exec:
            ; The parent's PSP, its SS:SP at 2Eh, DX and DS saved there. DOS 2
            ; keeps the frame of its EXEC, but its own calls inside EXEC
            ; leave their results in it: DS still names the segment of the
            ; path (COMMAND.COM's transient part), DX no longer its offset.
            ; So the path as given is tried, then each name in that
            ; segment that ends in .EXE or .COM.
            mov es, [psp]
            mov ax, [es:16h]
            test ax, ax
            jz .here
            cmp ax, [psp]
            je .here
            mov es, ax
            mov bx, [es:2Eh]
            mov es, [es:30h]
            mov si, [es:bx + 6]
            mov ax, [es:bx + 14]
            mov [execSegment], ax
            mov es, ax
            call copyName
            jc .scan
            call tryPath
            jnc .ret
.scan:
            mov es, [execSegment]
            xor di, di
            mov cx, 0FFF0h
.dot:
            mov al, '.'
            repne scasb
            jne .here
            push cx
            push di
            call tryExtension
            pop di
            pop cx
            jnc .ret
            mov es, [execSegment]
            jcxz .here
            jmp .dot
.here:
            xor bx, bx
            call tryNamed
            jnc .ret
            ; PATH's folders in order
            mov es, [psp]
            mov es, [es:2Ch]
            mov ax, es
            test ax, ax
            jz .floppies
            xor si, si
.variable:
            cmp byte [es:si], 0
            je .floppies
            mov di, pathKey
            mov cx, 5
            push si
.key:
            mov al, [es:si]
            cmp al, [di]
            jne .other
            inc si
            inc di
            loop .key
            pop ax
            jmp .folder
.other:
            pop si
.skip:
            inc si
            cmp si, 8000h
            jae .floppies
            cmp byte [es:si - 1], 0
            jne .skip
            jmp .variable
.folder:
            ; one folder, up to ; or the end, and a \ unless it ends in \ or :
            mov di, [pathAt]
            xor dx, dx
.copy:
            mov al, [es:si]
            test al, al
            jz .copied
            inc si
            cmp al, ';'
            je .copied
            inc dx
            cmp dx, 100
            ja .copy
            mov [di], al
            inc di
            jmp .copy
.copied:
            test dx, dx
            jz .nextFolder
            cmp dx, 100             ; no path is that long
            ja .nextFolder
            mov al, [di - 1]
            cmp al, '\'
            je .named
            cmp al, ':'
            je .named
            mov byte [di], '\'
            inc di
.named:
            mov bx, di
            sub bx, [pathAt]
            push es
            push si
            call tryNamed
            pop si
            pop es
            jnc .ret
.nextFolder:
            cmp byte [es:si], 0
            jne .folder
.floppies:
            ; A: to the last floppy drive the BIOS counts (equipment bits 6-7),
            ; only where DOS can fail a call on a drive with no disk in it:
            ; DOS 2's Ignore would leave it thinking it read the disk.
            cmp byte [criticalAnswer], 3
            jne .none
            mov ax, 40h
            mov es, ax
            mov al, [es:10h]
            test al, 1
            jz .none
            mov cl, 6
            shr al, cl
            inc al
            mov [floppies], al
            mov byte [drive], 'A'
.drive:
            mov bx, [pathAt]
            mov al, [drive]
            mov [bx], al
            mov byte [bx + 1], ':'
            mov bx, 2
            call tryNamed
            jnc .ret
            inc byte [drive]
            dec byte [floppies]
            jnz .drive
.none:
            stc
.ret:
            ret

; At ES:DI the extension after a dot: when it is EXE or COM with a zero
; after it, the name that ends there (back to a blank or control byte) is
; tried. Carry set when not found.
tryExtension:
            mov ax, [es:di]
            mov bl, [es:di + 2]
            cmp byte [es:di + 3], 0
            jne .no
            cmp ax, 'EX'
            jne .com
            cmp bl, 'E'
            je .name
.com:
            cmp ax, 'CO'
            jne .no
            cmp bl, 'M'
            jne .no
.name:
            mov si, di
            dec si
            mov cx, 80
.back:
            dec si
            cmp byte [es:si], 20h
            jbe .start
            cmp byte [es:si], 7Fh
            jae .start
            loop .back
            jmp .no
.start:
            inc si
            call copyName
            jc .no
            jmp tryPath
.no:
            stc
            ret

; The program's own name after the first BX bytes of the path, then tried.
tryNamed:
            mov di, [pathAt]
            add di, bx
            mov si, ownName
            mov cx, ownNameEnd - ownName
            mov ax, ds
            mov es, ax
            rep movsb
            jmp tryPath

; A file name at ES:SI copied into the path: 1 to 127 bytes above 20h, a
; zero after them; carry set when it is no such name.
copyName:
            mov di, [pathAt]
            mov cx, 128
.byte:
            mov al, [es:si]
            inc si
            mov [di], al
            inc di
            test al, al
            jz .end
            cmp al, 20h
            jbe .bad
            loop .byte
.bad:
            stc
            ret
.end:
            cmp cx, 128
            je .bad
            clc
            ret

; The path tried: a file, not a device, with the stamp where this build
; puts it, and all of the rest after it, read into its place. Carry set
; when not.
tryPath:
            mov byte [criticalSeen], 0
            mov dx, [pathAt]
            mov ax, 3D00h
            int 21h
            jc .failed
            mov bx, ax
            cmp byte [criticalSeen], 0
            jne .close
            mov ax, 4400h
            int 21h
            jc .close
            test dl, 80h
            jnz .close
            mov cx, [restHigh]
            mov dx, [restLow]
            sub dx, 4
            sbb cx, 0
            mov ax, 4200h
            int 21h
            jc .close
            mov dx, stampRead
            mov cx, 4
            call readSome
            jc .close
            mov ax, [stampRead]
            cmp ax, [stamp]
            jne .close
            mov ax, [stampRead + 2]
            cmp ax, [stamp + 2]
            jne .close
            mov dx, [restAt]
            mov cx, [restBytes]
            call readSome
            jc .close
            mov ah, 3Eh
            int 21h
            clc
            ret
.close:
            mov ah, 3Eh
            int 21h
.failed:
            stc
            ret

; CX bytes from handle BX to DS:DX; carry set when fewer came.
readSome:
            mov [wanted], cx
            mov ah, 3Fh
            int 21h
            jc .short
            cmp byte [criticalSeen], 0
            jne .short
            cmp ax, [wanted]
            jne .short
            clc
            ret
.short:
            stc
            ret

; --- the console ------------------------------------------------------------

video:
            push bp
            int 10h
            pop bp
            ret

; The mode, the page and the cursor; for a known text mode, the text
; buffer, the rows an EGA or VGA has, and whether this is a CGA.
prepareConsole:
            xor bx, bx
            xor cx, cx
            xor dx, dx
            mov ah, 0Fh
            call video
            and al, 7Fh
            mov [mode], al
            test ah, ah
            jnz .columns
            mov ah, 80
.columns:
            mov [columns], ah
            mov [page], bh
            mov ah, 03h
            call video
            mov [row], dh
            mov [biosRow], dh
            mov [column], dl
            mov [biosColumn], dl
            mov al, [mode]
            cmp al, 2
            je .text
            cmp al, 3
            je .text
            cmp al, 7
            jne .ret
.text:
            mov ax, 1A00h
            call video
            cmp al, 1Ah
            je .enhanced
            mov ah, 12h
            mov bl, 10h
            call video
            cmp bl, 10h
            jne .enhanced
            mov byte [enhanced], 0
            jmp .placed
.enhanced:
            mov byte [enhanced], 1
            mov ax, 40h
            mov es, ax
            mov al, [es:84h]
            cmp al, 24
            jb .placed
            cmp al, 60
            jae .placed
            inc al
            mov [rows], al
.placed:
            mov al, [row]
            cmp al, [rows]
            jae .ret
            mov al, [column]
            cmp al, [columns]
            jae .ret
            mov ax, 40h
            mov es, ax
            mov ax, [es:4Eh]
            mov [pageOffset], ax
            mov ax, 0B000h
            cmp byte [mode], 7
            je .segment
            mov ax, 0B800h
            cmp byte [enhanced], 0
            jne .segment
            mov byte [retrace], 1
.segment:
            mov [textSegment], ax
.ret:
            ret

; The BIOS's cursor to DH, DL.
setCursor:
            mov [biosRow], dh
            mov [biosColumn], dl
            mov bh, [page]
            mov ah, 02h
            jmp video

; The whole screen up AL rows, light grey rows brought in.
scrollUp:
            mov bh, 07h
            xor cx, cx
            mov dh, [rows]
            dec dh
            mov dl, [columns]
            dec dl
            mov ah, 06h
            jmp video

; AL: how many rows may be held.
heldLimit:
            xor al, al
            cmp byte [columns], 80
            ja .ret
            mov al, [rows]
            dec al
            cmp al, HELD_ROWS
            jbe .ret
            mov al, HELD_ROWS
.ret:
            ret

; The held rows brought in by one scroll and written there; the cursor
; then set where the text is.
showHeld:
            mov al, [heldRows]
            test al, al
            jz .ret
            mov [shownRows], al
            mov byte [heldRows], 0
            call scrollUp
            mov byte [shownRow], 0
.row:
            mov bl, [shownRow]
            xor bh, bh
            mov cl, [heldLength + bx]
            test cl, cl
            jz .next
            mov al, [rows]
            sub al, [shownRows]
            add al, bl
            mul byte [columns]
            shl ax, 1
            add ax, [pageOffset]
            mov di, ax
            mov al, 160
            mul bl
            add ax, [cellsAt]
            mov si, ax
            mov es, [textSegment]
            xor ch, ch
            cmp byte [retrace], 0
            je .plain
            call wordsInRetrace
            jmp .next
.plain:
            rep movsw
.next:
            inc byte [shownRow]
            mov al, [shownRow]
            cmp al, [shownRows]
            jb .row
            mov dh, [row]
            mov dl, [column]
            call setCursor
.ret:
            ret

; The held rows shown, and the BIOS's cursor where the text is.
placeCursor:
            call showHeld
            cmp word [textSegment], 0
            je .ret
            mov dh, [row]
            mov dl, [column]
            cmp dh, [biosRow]
            jne .set
            cmp dl, [biosColumn]
            je .ret
.set:
            call setCursor
.ret:
            ret

; The next row's start: the cursor moved there, or at the bottom a row
; held (or, wider than 80 columns, the screen scrolled by one).
lineDown:
            mov byte [column], 0
            mov al, [row]
            inc al
            cmp al, [rows]
            jae .bottom
            mov [row], al
            mov dh, al
            xor dl, dl
            jmp setCursor
.bottom:
            call heldLimit
            cmp [heldRows], al
            jb .hold
            call showHeld
.hold:
            call heldLimit
            test al, al
            jz .scroll
            mov bl, [heldRows]
            xor bh, bh
            mov byte [heldLength + bx], 0
            inc byte [heldRows]
            ret
.scroll:
            mov al, 1
            call scrollUp
            mov dh, [row]
            xor dl, dl
            cmp dh, [biosRow]
            jne .set
            cmp dl, [biosColumn]
            je .ret
.set:
            call setCursor
.ret:
            ret

newLine:
            cmp word [textSegment], 0
            jne lineDown
            mov al, 0Ah
            call teletype
            mov al, 0Dh
teletype:
            mov bh, [page]
            mov ah, 0Eh
            jmp video

; CX bytes at SI (no carriage return among them), then the next line.
writeLine:
            call write
            jmp newLine

; CX bytes at SI, in light grey, no carriage return among them.
write:
            test cx, cx
            jnz .some
            ret
.some:
            cmp word [textSegment], 0
            je .teletype
.run:
            ; up to the end of the row
            mov al, [columns]
            sub al, [column]
            xor ah, ah
            mov bx, cx
            cmp ax, bx
            jae .fits
            mov bx, ax
.fits:
            push cx
            push si
            push bx
            mov cx, bx
            cmp byte [heldRows], 0
            je .screen
            mov al, [heldRows]
            dec al
            mov dl, 160
            mul dl
            add ax, [cellsAt]
            mov di, ax
            mov al, [column]
            xor ah, ah
            shl ax, 1
            add di, ax
            mov ax, ds
            mov es, ax
            mov ah, 07h
            call cells
            mov bl, [heldRows]
            dec bl
            xor bh, bh
            mov al, [column]
            pop cx
            push cx
            add al, cl
            cmp al, [heldLength + bx]
            jbe .after
            mov [heldLength + bx], al
            jmp .after
.screen:
            mov al, [row]
            mul byte [columns]
            add al, [column]
            adc ah, 0
            shl ax, 1
            add ax, [pageOffset]
            mov di, ax
            mov es, [textSegment]
            mov ah, 07h
            cmp byte [retrace], 0
            je .plain
            call cellsInRetrace
            jmp .after
.plain:
            call cells
.after:
            pop bx
            pop si
            pop cx
            add si, bx
            sub cx, bx
            add [column], bl
            mov al, [column]
            cmp al, [columns]
            jb .more
            push cx
            push si
            call lineDown
            pop si
            pop cx
.more:
            test cx, cx
            jnz .run
            ret
.teletype:
            lodsb
            push si
            push cx
            push ax
            mov bh, [page]
            mov bl, 07h
            mov cx, 1
            mov ah, 09h
            call video
            pop ax
            call teletype
            pop cx
            pop si
            loop .teletype
            ret

; CX characters from DS:SI into cells at ES:DI in attribute AH.
cells:
            lodsb
            stosw
            loop cells
            ret

; The same, each cell written at the start of a horizontal retrace (port
; 3DAh bit 0 rising), interrupts off for that one write; after 255 looks
; without one the cell is written anyway.
cellsInRetrace:
            mov dx, 3DAh
.next:
            lodsb
            mov bl, al
            mov bh, 0FFh
.shown:
            in al, dx
            test al, 1
            jz .gone
            dec bh
            jnz .shown
.gone:
            cli
            mov bh, 0FFh
.hidden:
            in al, dx
            test al, 1
            jnz .start
            dec bh
            jnz .hidden
.start:
            mov al, bl
            stosw
            sti
            loop .next
            ret

; CL cells (character and attribute words) from DS:SI to ES:DI, so.
wordsInRetrace:
            mov dx, 3DAh
.next:
            lodsw
            mov bx, ax
            mov ch, 0FFh
.shown:
            in al, dx
            test al, 1
            jz .gone
            dec ch
            jnz .shown
.gone:
            cli
            mov ch, 0FFh
.hidden:
            in al, dx
            test al, 1
            jnz .start
            dec ch
            jnz .hidden
.start:
            mov ax, bx
            stosw
            sti
            dec cl
            jnz .next
            ret

; A line of its own for what comes next.
startOwnLine:
            cmp word [textSegment], 0
            je .teletype
            cmp byte [column], 0
            je .place
            call newLine
            jmp .place
.teletype:
            mov bh, [page]
            mov ah, 03h
            call video
            test dl, dl
            jz .place
            call newLine
.place:
            jmp placeCursor

codeEnd:

; --- texts and state --------------------------------------------------------

asterisks   db '*******************************************************'
title       db '*  HDCPROBE, version ', HDCPROBE_VERSION, '   (', HDCPROBE_RELEASED, ')'
            times 54 - ($ - title) db ' '
            db '*'
subtitle    db '*  INT 13h on XT-class MFM/RLL controllers.           *'
tooMany     db 'More than 4 parameters in command line.'
tooManyEnd:
aborting    db 'Aborting ...'
abortingEnd:
waiting     db 'Waiting 3 seconds ...'
waitingEnd:
cannotLoad  db 'HDCPROBE: cannot load the rest of the program: copy HDCPROBE.EXE whole', 13, 10
cannotLoadEnd:
helpWord    db '/HELP'
pathKey     db 'PATH='
ownName     db 'HDCPROBE.EXE', 0
ownNameEnd:

savedAX     dw 0
psp         dw 0
cellsAt     dw 0
pathAt      dw 0
startTick   dw 0
execSegment dw 0
dosVersion  dw 0
oldCritical dw 0, 0
stampRead   dw 0, 0
wanted      dw 0
textSegment dw 0
pageOffset  dw 0
note        db 0
helpAsked   db 0
criticalAnswer db 0
criticalSeen db 0
floppies    db 0
drive       db 0
mode        db 0
columns     db 80
rows        db 25
page        db 0
enhanced    db 0
retrace     db 0
row         db 0
column      db 0
biosRow     db 0
biosColumn  db 0
heldRows    db 0
shownRows   db 0
shownRow    db 0
heldLength  times HELD_ROWS db 0
