; PACKFULL.EXE, a test of the packer: an .EXE made by hand, packed as
; HDCPROBE.EXE is (PACKED.EXE). It checks what it finds at its start as DOS
; would give it (DS and ES the PSP, SS:SP and CS from its header, its
; relocations applied, DF clear, its bytes intact) and ends with AL as it
; came when all holds, else with 80h and the number of the first check that
; failed. Its bytes give the packer long literal runs, long matches at
; distances 1, 2 and 3, and relocations in two of its paragraphs 1000h
; apart; its image is of an odd length.
bits 16
cpu 8086

STACK_SEG equ 200h              ; paragraphs from the load segment
STACK_SP  equ 100h

section header start=0 vstart=0
magic:      db 'MZ'
            dw fileSize % 512
            dw (fileSize + 511) / 512
            dw (relocationsEnd - relocations) / 4
            dw headerSize / 16
            dw STACK_SEG + 20h - (imageSize + 15) / 16   ; data and stack past the image
            dw 0FFFFh
            dw STACK_SEG
            dw STACK_SP
            dw 0
            dw start
            dw 0
            dw relocations
            dw 0
relocations:
            dw nearSite, 0
            dw farSite - 1000h, 100h
relocationsEnd:
            align 16, db 0
headerEnd:

section image follows=header vstart=0
start:
            mov [cs:entryAX], ax
            mov [cs:entrySP], sp
            mov ax, ss
            mov [cs:entrySS], ax
            mov ax, cs
            mov ss, ax                  ; a stack of its own, checked
            mov sp, ownStack            ; by what was noted
            mov si, ds
            mov cx, es
            mov ah, 62h                 ; the PSP
            int 21h
            mov dl, 1
            cmp bx, si
            jne failed
            inc dx
            cmp bx, cx
            jne failed
            inc dx
            mov ax, cs
            add ax, STACK_SEG
            cmp ax, [cs:entrySS]
            jne failed
            inc dx
            cmp word [cs:entrySP], STACK_SP
            jne failed
            inc dx
            mov ax, cs
            cmp ax, [cs:nearSite]
            jne failed
            inc dx
            add ax, 100h
            mov es, ax
            cmp ax, [es:farSite - 1000h]
            jne failed
            inc dx
            pushf
            pop ax
            test ah, 4                  ; DF
            jnz failed
            inc dx
            ; every byte of the data, summed, as the assembler summed them
            mov ax, cs
            mov ds, ax
            cld
            mov si, data
            mov cx, dataEnd - data
            xor bx, bx
            xor ah, ah
sum:        lodsb
            add bx, ax
            loop sum
            cmp bx, dataSumValue
            jne failed
            mov al, [cs:entryAX]
            mov ah, 4Ch
            int 21h
failed:     mov al, dl
            or al, 80h
            mov ah, 4Ch
            int 21h

entryAX     dw 0
entrySP     dw 0
entrySS     dw 0
nearSite        dw 0                        ; the load segment, once relocated
            times 64 dw 0
ownStack:

data:
%assign seed 20
%assign dataSum 0
%rep 700
  %assign seed (seed * 1103515245 + 12345) & 0x7FFFFFFF
  %assign byte (seed >> 16) & 0xFF
            db byte
  %assign dataSum (dataSum + byte) & 0xFFFF
%endrep
            times 3000 db 55h
            times 700 db 1, 2
            times 500 db 1, 2, 3
%assign dataSum (dataSum + 3000 * 55h + 700 * 3 + 500 * 6) & 0xFFFF
            db 'The packed program is the program in one piece, unpacked. '
            db 'The packed program is the program in one piece, unpacked.'
%assign text 0
%rep 2
  %assign text text + 'T'+'h'+'e'+' '+'p'+'a'+'c'+'k'+'e'+'d'+' '+'p'+'r'+'o'+'g'+'r'+'a'+'m'+' '+'i'+'s'+' '
  %assign text text + 't'+'h'+'e'+' '+'p'+'r'+'o'+'g'+'r'+'a'+'m'+' '+'i'+'n'+' '+'o'+'n'+'e'+' '+'p'+'i'+'e'+'c'+'e'+','+' '
  %assign text text + 'u'+'n'+'p'+'a'+'c'+'k'+'e'+'d'+'.'
%endrep
%assign dataSum (dataSum + text + ' ') & 0xFFFF
dataSumValue equ dataSum
dataEnd:
farSite         dw 100h                     ; the load segment + 100h, once relocated
            db 99h, 98h
imageEnd:

imageSize   equ imageEnd - start
headerSize  equ headerEnd - magic
fileSize    equ headerSize + imageSize
