; The fault card: an option ROM for the emulated XT that serves drives 80h
; and 81h as healthy drives whose sectors read as zeros, and answers the
; statuses of a fault table (or never returns) once DOS starts a program.
; Its interrupt handler goes into the vector the table names (0Dh for IRQ
; 5, 0Ah for IRQ 2, or none: a card driven by polling). 8086 instructions
; only. xt/lib/faultcard.py fills in the table, the geometry and the
; vector, and sets the checksum byte.
;
; Faults are armed by the first INT 21h EXEC (AH=4Bh): DOS has finished
; its own disk calls by then, so they are always answered as healthy. The
; INT 21h hook is set from within INT 13h, once DOS has set INT 21h: every
; floppy read of the boot passes through here.

        cpu     8086
        org     0

; State in the BIOS data area's inter-application bytes (0040:00F0).
ARMED   equ     0F0h            ; 1 once a program has been started
HOOKED  equ     0F1h            ; 1 once INT 21h is hooked
STUB    equ     0F2h            ; EAh, then old INT 21h: a far jump to it
OLD21   equ     0F3h
BOOT21  equ     0F7h            ; INT 21h as the BIOS left it

FAIL    equ     1               ; kinds of fault table entries
HANG    equ     2
ANYCYL  equ     0FFFFh
MAXFAULTS equ   16

        db      55h, 0AAh, 4    ; 2 KB
        jmp     init

; The host profiles (xt/machines/*fault*.toml) name this address.
        times   10h-($-$$) db 0
irq:    push    ax
        mov     al, 20h         ; end of interrupt
        out     20h, al
        pop     ax
        iret

        times   20h-($-$$) db 0
table:  db      'FAULTTAB'
cyls:   dw      306
heads:  db      4
spt:    db      17
hook:   db      0Dh             ; the vector of its IRQ, 0 for none
; kind, function, status, cylinder (word, ANYCYL for every call)
faults: times   MAXFAULTS * 5 db 0
        db      0

init:   push    ax
        push    bx
        push    ds
        push    es
        pushf
        cli
        xor     ax, ax
        mov     ds, ax
        mov     ax, 40h
        mov     es, ax
        mov     ax, [13h*4]     ; the floppy's handler moves to INT 40h
        mov     [40h*4], ax
        mov     ax, [13h*4+2]
        mov     [40h*4+2], ax
        mov     word [13h*4], int13
        mov     [13h*4+2], cs
        mov     bl, [cs:hook]
        or      bl, bl
        jz      .polled
        xor     bh, bh
        shl     bx, 1
        shl     bx, 1
        mov     word [bx], irq
        mov     [bx+2], cs
.polled:
        mov     ax, [21h*4]
        mov     [es:BOOT21], ax
        mov     ax, [21h*4+2]
        mov     [es:BOOT21+2], ax
        mov     byte [es:ARMED], 0
        mov     byte [es:HOOKED], 0
        mov     byte [es:STUB], 0EAh
        add     byte [es:75h], 2 ; two fixed disks
        popf
        pop     es
        pop     ds
        pop     bx
        pop     ax
        retf

; Hooks INT 21h once DOS has set it. Keeps every register and flag.
hook21: pushf
        push    ax
        push    ds
        push    es
        xor     ax, ax
        mov     ds, ax
        mov     ax, 40h
        mov     es, ax
        cmp     byte [es:HOOKED], 0
        jne     .done
        cli
        mov     ax, [21h*4]
        cmp     ax, [es:BOOT21]
        jne     .hook
        mov     ax, [21h*4+2]
        cmp     ax, [es:BOOT21+2]
        je      .done
.hook:  mov     ax, [21h*4]
        mov     [es:OLD21], ax
        mov     ax, [21h*4+2]
        mov     [es:OLD21+2], ax
        mov     word [21h*4], int21
        mov     [21h*4+2], cs
        mov     byte [es:HOOKED], 1
.done:  pop     es
        pop     ds
        pop     ax
        popf
        ret

int21:  cmp     ah, 4Bh
        jne     .chain
        push    ds
        push    ax
        mov     ax, 40h
        mov     ds, ax
        mov     byte [ARMED], 1
        pop     ax
        pop     ds
.chain: jmp     40h:STUB

int13:  sti
        call    hook21
        cmp     dl, 80h
        jb      .other
        cmp     dl, 81h
        jbe     ours
.other: int     40h
        retf    2

; The caller's registers on the stack, as they go back.
%define rES     [bp+2]
%define rDX     [bp+10]
%define rDH     [bp+11]
%define rCX     [bp+12]
%define rCL     [bp+12]
%define rCH     [bp+13]
%define rBX     [bp+14]
%define rAL     [bp+16]
%define rAH     [bp+17]
%define rFLAGS  [bp+22]

ours:   push    ax
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    es
        push    bp
        mov     bp, sp
        cld
        mov     si, 40h
        mov     ds, si
        cmp     byte [ARMED], 0
        je      serve
        mov     si, faults
.next:  mov     al, [cs:si]
        or      al, al
        jz      serve
        cmp     ah, [cs:si+1]
        jne     .skip
        cmp     word [cs:si+3], ANYCYL
        je      .hit
        cmp     ah, 02h
        je      .cyl
        cmp     ah, 0Ch
        jne     .skip
.cyl:   call    cylinder
        cmp     bx, [cs:si+3]
        je      .hit
.skip:  add     si, 5
        jmp     .next
.hit:   cmp     al, HANG
        jne     .fail
        sti
.hang:  jmp     .hang
.fail:  mov     al, [cs:si+2]
        cmp     ah, 02h
        jne     done
        cmp     al, 11h         ; corrected by ECC: the data still comes
        je      .ecc
        mov     byte rAL, 0
        jmp     done
.ecc:   push    ax
        call    read
        pop     ax
        jmp     done

serve:  mov     al, 0
        cmp     ah, 00h
        je      done
        cmp     ah, 09h
        je      done
        cmp     ah, 10h
        je      done
        cmp     ah, 11h
        je      done
        cmp     ah, 12h
        je      done
        cmp     ah, 14h
        je      done
        cmp     ah, 0Ch
        je      seek
        cmp     ah, 02h
        je      .read
        cmp     ah, 08h
        je      params
        cmp     ah, 15h
        je      dtype
        mov     al, 01h         ; bad command
        jmp     done
.read:  call    read
        jmp     done

seek:   call    cylinder
        mov     al, 40h
        cmp     bx, [cs:cyls]
        jae     done
        mov     dh, rDH
        cmp     dh, [cs:heads]
        jae     done
        mov     al, 0
        jmp     done

; For DOS: the highest cylinder, head and sector, and two drives.
params: mov     ax, [cs:cyls]
        dec     ax
        mov     ch, al
        mov     cl, 6
        shl     ah, cl
        or      ah, [cs:spt]
        mov     cl, ah
        mov     rCX, cx
        mov     dh, [cs:heads]
        dec     dh
        mov     dl, 2
        mov     rDX, dx
        mov     al, 0
        jmp     done

; For DOS: a fixed disk of CX:DX sectors.
dtype:  mov     ax, [cs:cyls]
        xor     bh, bh
        mov     bl, [cs:heads]
        mul     bx
        mov     bl, [cs:spt]
        mul     bx
        mov     rCX, dx
        mov     rDX, ax
        mov     byte rAH, 03h
        and     word rFLAGS, 0FFFEh
        jmp     back

; AL the status: AH of the caller, the carry flag set when it is not 0.
done:   mov     rAH, al
        or      word rFLAGS, 1
        or      al, al
        jnz     back
        and     word rFLAGS, 0FFFEh
back:   pop     bp
        pop     es
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        iret

; BX the cylinder of the caller's CX.
cylinder:
        mov     bl, rCH
        mov     bh, rCL
        rol     bh, 1
        rol     bh, 1
        and     bh, 3
        ret

; Reads AL sectors of zeros to ES:BX from CH, CL and DH, as the caller
; gave them, a sector at a time on to the next head and cylinder; AL the
; status, and the caller's AL the sectors read.
read:   call    cylinder
        mov     si, bx          ; SI the cylinder
        xor     dx, dx
        mov     dl, rAL
        mov     byte rAL, 0
        mov     al, 01h
        or      dx, dx
        jz      .ret
        mov     di, dx          ; DI the sectors left
        mov     ax, rES         ; DX:AX the linear address
        mov     dx, ax
        mov     cl, 4
        shl     ax, cl
        mov     cl, 12
        shr     dx, cl
        add     ax, rBX
        adc     dx, 0
        mov     bx, 128         ; no transfer may cross a 64 KB page
        or      ax, ax
        jz      .page
        mov     bx, ax
        neg     bx
        mov     cl, 9
        shr     bx, cl
.page:  cmp     di, bx
        jbe     .norm
        mov     al, 09h
.ret:   ret
.norm:  mov     bx, ax          ; ES:BX, normalised
        and     bx, 0Fh
        mov     cl, 4
        shr     ax, cl
        mov     cl, 12
        shl     dx, cl
        or      ax, dx
        mov     es, ax
        mov     dh, rDH         ; DH the head, DL the sector
        mov     dl, rCL
        and     dl, 3Fh
.sector:
        mov     al, 04h         ; sector not found
        cmp     si, [cs:cyls]
        jae     .ret
        cmp     dh, [cs:heads]
        jae     .ret
        or      dl, dl
        jz      .ret
        cmp     dl, [cs:spt]
        ja      .ret
        push    di
        mov     di, bx
        mov     cx, 256
        xor     ax, ax
        rep     stosw
        pop     di
        mov     ax, es
        add     ax, 512 / 16
        mov     es, ax
        inc     byte rAL
        inc     dl
        cmp     dl, [cs:spt]
        jbe     .more
        mov     dl, 1
        inc     dh
        cmp     dh, [cs:heads]
        jb      .more
        mov     dh, 0
        inc     si
.more:  dec     di
        jnz     .sector
        mov     al, 0
        ret

        times   7FFh-($-$$) db 0
        db      0               ; the checksum byte
