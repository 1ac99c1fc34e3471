@ The tunnels' row copy on ARM: the loop of copy_keyed_texels_16 in
@ tunnel.cpp, 16 pixels a pass, scheduled for the ARM9 core so that no
@ instruction waits for a load.
@
@ void tunnel_row_arm(uint8_t* out, const uint16_t* key,
@                     const uint32_t* texels, int32_t runs)
@
@ For each of runs (at least 1) runs of 16 pixels: loads the 16 keys from
@ key on (halfwords), the texel of each (texels[key], a word whose low half
@ is the pixel), joins them two by two into eight words (the first pixel in
@ the low half) and stores the eight words at out on in one store multiple:
@ one write-buffer entry and one burst for 32 bytes. out is word-aligned.
@ The caller steps its key and out past the runs * 16 pixels.
@
@ A key (ready three cycles after its halfword load) is used five
@ instructions after its load, a texel two instructions after its load.
@ 69 cycles for 16 pixels.
@
@ Registers: r0 out (the store multiple steps it), r1 key, r2 texels, r3 the
@ runs left; r4 to r11 the eight words of a run, in the order they are
@ stored (each holds its first pixel's key, then texel, before the pair);
@ ip and lr the second pixel's key and texel of the pairs in turn.

#if defined(__arm__) && !defined(__thumb__)

        .syntax unified
        .arm
        .text

@ The pair of word: its texels (their keys loaded into word and second)
@ joined in word; and the keys at offset and offset + 2 from key on, of the
@ pair two on, loaded into next and second.
.macro pair word, second, next, offset
        ldr     \word, [r2, \word, lsl #2]
        ldr     \second, [r2, \second, lsl #2]
        ldrh    \next, [r1, #\offset]
        orr     \word, \word, \second, lsl #16
        ldrh    \second, [r1, #\offset + 2]
.endm

        .align  2
        .global tunnel_row_arm
        .type   tunnel_row_arm, %function
tunnel_row_arm:
        push    {r4-r11, lr}
1:
        ldrh    r4, [r1, #0]
        ldrh    ip, [r1, #2]
        ldrh    r5, [r1, #4]
        ldrh    lr, [r1, #6]
        pair    r4, ip, r6, 8
        pair    r5, lr, r7, 12
        pair    r6, ip, r8, 16
        pair    r7, lr, r9, 20
        pair    r8, ip, r10, 24
        pair    r9, lr, r11, 28
        @ The last two pairs; between them key steps to the next run and the
        @ runs left go down (the flags for bne).
        ldr     r10, [r2, r10, lsl #2]
        ldr     ip, [r2, ip, lsl #2]
        add     r1, r1, #32
        orr     r10, r10, ip, lsl #16
        ldr     r11, [r2, r11, lsl #2]
        ldr     lr, [r2, lr, lsl #2]
        subs    r3, r3, #1
        orr     r11, r11, lr, lsl #16
        stmia   r0!, {r4-r11}
        bne     1b
        pop     {r4-r11, pc}
        .size   tunnel_row_arm, .-tunnel_row_arm

#endif

        .section .note.GNU-stack,"",%progbits
