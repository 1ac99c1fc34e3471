@ The card's entry point, run before the C library's own (_start).
@
@ The card links the C library statically, and its start-up copies the
@ stack guard and the pointer guard from the 16 random bytes that the
@ auxiliary vector's AT_RANDOM entry points at, without looking whether the
@ entry is there. Linux gives it from 2.6.29 on; the console family's EABI
@ kernel is 2.6.24, on which that start-up reads address 0 and the program
@ dies before main.
@
@ So this entry looks for AT_RANDOM first. Where the kernel gave it, it goes
@ straight on to _start with the stack as the kernel left it. Where not, it
@ copies the kernel's block (argc, the argument and environment pointers,
@ the auxiliary vector) lower down the stack with an AT_RANDOM entry added,
@ pointing at 16 bytes read from /dev/urandom (filled beforehand from the
@ clock, the process id and the stack's address, for a system without that
@ device or a short read), and starts _start on the copy. The strings stay
@ where the kernel put them. Only calls Linux 2.6.24 has: gettimeofday,
@ getpid, open, read, close.
@
@ Registers: r4 the kernel's block, r6 the walk through it, r8 the block's
@ bytes up to its AT_NULL entry, r9 the copy, r10 the copy's new entries,
@ r11 the 16 bytes. Nothing needs keeping for the caller: there is none.

        .syntax unified
        .arm
        .text

        .equ    AT_NULL, 0
        .equ    AT_RANDOM, 25
        .equ    SYS_read, 3
        .equ    SYS_open, 5
        .equ    SYS_close, 6
        .equ    SYS_getpid, 20
        .equ    SYS_gettimeofday, 78

        .global old_kernel_start
        .type   old_kernel_start, %function
        .p2align 2
old_kernel_start:
        .fnstart
        .cantunwind
        mov     r4, sp
        @ Past argc, the argument pointers and their null.
        ldr     r5, [r4]
        add     r6, r4, r5, lsl #2
        add     r6, r6, #8
        @ Past the environment pointers and their null.
1:      ldr     r0, [r6], #4
        cmp     r0, #0
        bne     1b
        @ The auxiliary vector, up to its AT_NULL entry.
2:      ldr     r0, [r6], #8
        cmp     r0, #AT_RANDOM
        beq     start_c_library
        cmp     r0, #AT_NULL
        bne     2b

        @ No AT_RANDOM. The copy: the block without its AT_NULL entry, then
        @ AT_RANDOM, AT_NULL and the 16 bytes, 16-byte aligned below the
        @ kernel's block.
        sub     r8, r6, r4
        sub     r8, r8, #8
        sub     r9, r4, r8
        sub     r9, r9, #32
        bic     r9, r9, #15
        mov     r0, #0
3:      ldr     r1, [r4, r0]
        str     r1, [r9, r0]
        add     r0, r0, #4
        cmp     r0, r8
        bne     3b
        add     r10, r9, r8
        add     r11, r10, #16
        mov     r0, #AT_RANDOM
        str     r0, [r10]
        str     r11, [r10, #4]
        mov     r0, #AT_NULL
        str     r0, [r10, #8]
        str     r0, [r10, #12]

        @ The fallback: seconds and microseconds, the process id, the
        @ stack's address.
        mov     r0, r11
        mov     r1, #0
        mov     r7, #SYS_gettimeofday
        svc     #0
        mov     r7, #SYS_getpid
        svc     #0
        str     r0, [r11, #8]
        str     r4, [r11, #12]

        @ Then as much of /dev/urandom as one read gives, over it.
        adr     r0, urandom
        mov     r1, #0                  @ O_RDONLY
        mov     r7, #SYS_open
        svc     #0
        cmn     r0, #4096               @ -4095 to -1: an error
        bhs     4f
        mov     r5, r0
        mov     r1, r11
        mov     r2, #16
        mov     r7, #SYS_read
        svc     #0
        mov     r0, r5
        mov     r7, #SYS_close
        svc     #0
4:      mov     sp, r9

start_c_library:
        @ As the kernel starts a program: no exit handler in r0.
        mov     r0, #0
        b       _start
        .fnend
        .size   old_kernel_start, . - old_kernel_start

urandom:
        .asciz  "/dev/urandom"

        .section .note.GNU-stack, "", %progbits
