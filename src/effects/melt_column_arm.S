@ One column of the melt on ARM: melt_column in melt.cpp, scheduled for the
@ ARM9 core so that no instruction waits for a result.
@
@ void melt_column_arm(uint8_t* p, uint32_t* words, ptrdiff_t pitch,
@                      const ptrdiff_t* offsets, const uint8_t* touch)
@
@ Makes the column's 240 words at words[31..270], each the sum of the words
@ 31 and 3 back, and walks its rows top to bottom: row y's pixel goes to
@ row y + step, step 1 to 3 from the word's draw (word >> 1), rows 237 and
@ 238 only where the step stays inside the picture. On the way it loads
@ eight words from touch on, two rows (2 * pitch) apart, one in every 36
@ positions and two in the last 21, and drops them: they only bring lines
@ into the data cache early (see touch_for in melt.cpp).
@
@ A position takes ten cycles: nine instructions, the multiplication two.
@ The slot comes from the draw times the inverse of 3 (see step_slot in
@ melt.cpp): its top three bits, as a byte offset into the table of offsets
@ straight from one AND with a shifted operand. Each step of the loop does
@ one position's pixel and the next one's word: the pixel is stored three
@ instructions after its halfword load, a word is added two after its load,
@ the product used two after the multiplication, the offset loaded a step
@ before its store. Each pixel's load comes after the store before it, as
@ the copies on down need.
@
@ Registers: r0 p (it steps a row at each load), r1 the word 31 back,
@ r2 pitch, r3 offsets, r4 the inverse of 3, r5 0x1C in its low five bits
@ (the AND's mask) and the passes left above them, lr touch; r6, r7, r8 the
@ words of the positions 0, 1 and 2 modulo 3 (each holds the word three back
@ until its position's word replaces it); r9 the loaded word 31 back (and
@ the dropped words); r10, r11 the draw, slot and offset of the even and odd
@ positions; r12 the pixel.

#if defined(__arm__) && !defined(__thumb__)

        .syntax unified
        .arm
        .text

@ Position i's pixel (its offset in \here) and position i + 1's word (in
@ \word, which held the word three back) and offset (into \next); with
@ touch, a dropped load from lr on.
.macro position here, next, word, touch=0
        ldr     r9, [r1], #4
        ldrh    r12, [r0], r2
        add     \word, \word, r9
.if \touch
        ldr     r9, [lr], r2, lsl #1
.endif
        lsr     \next, \word, #1
        strh    r12, [r0, \here]
        mul     \next, r4, \next
        str     \word, [r1, #120]
        and     \next, r5, \next, lsr #27
        ldr     \next, [r3, \next]
.endm

@ Six positions from one that is 0 modulo 6: the registers come round again.
.macro six_positions touch=0
        position r10, r11, r7, \touch
        position r11, r10, r8
        position r10, r11, r6
        position r11, r10, r7
        position r10, r11, r8
        position r11, r10, r6
.endm

        .align  2
        .global melt_column_arm
        .type   melt_column_arm, %function
melt_column_arm:
        push    {r4-r11, lr}
        ldr     lr, [sp, #36]
        ldr     r4, .Linverse_of_3
        @ 0x1C - 6 * 32: six passes count up to the carry out of bit 31.
        mvn     r5, #0xA3
        @ Position 0's word and offset.
        ldr     r9, [r1], #4
        ldr     r6, [r1, #108]
        ldr     r7, [r1, #112]
        ldr     r8, [r1, #116]
        add     r6, r6, r9
        lsr     r10, r6, #1
        mul     r10, r4, r10
        str     r6, [r1, #120]
        and     r10, r5, r10, lsr #27
        ldr     r10, [r3, r10]
        @ Positions 0 to 215: six passes of 36, one touch each.
1:
        six_positions 1
        .rept   5
        six_positions
        .endr
        adds    r5, r5, #32
        bcc     1b
        @ Positions 216 to 236, the last open row, two touches; then row
        @ 237's offset is in r11.
        six_positions 1
        six_positions
        six_positions 1
        position r10, r11, r7
        position r11, r10, r8
        position r10, r11, r6
        @ Row 237: stored unless its step is 3 (two rows below the row
        @ below); word 238 and its offset.
        ldr     r9, [r1], #4
        ldrh    r12, [r0], r2
        add     r7, r7, r9
        lsr     r10, r7, #1
        cmp     r11, r2, lsl #1
        mul     r10, r4, r10
        strhlt  r12, [r0, r11]
        str     r7, [r1, #120]
        and     r10, r5, r10, lsr #27
        ldr     r10, [r3, r10]
        @ Row 238: stored only with a step of 1; word 239 is made, and row
        @ 239 has nowhere to go.
        ldr     r9, [r1], #4
        ldrh    r12, [r0], r2
        add     r8, r8, r9
        str     r8, [r1, #120]
        cmp     r10, #0
        strheq  r12, [r0, r10]
        pop     {r4-r11, pc}

        .align  2
.Linverse_of_3:
        .word   0xAAAAAAAB
        .size   melt_column_arm, .-melt_column_arm

#endif

        .section .note.GNU-stack,"",%progbits
