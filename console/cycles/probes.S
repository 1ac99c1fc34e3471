@ Probes of the cycle model (cycles_plugin.cpp and the files beside it):
@ small pieces of code whose cycles follow by hand from the core's
@ instruction timings and the memory model's parameters, each between a call
@ of measure_begins and one of measure_ends. check-probes.sh runs them under
@ the plugin and compares its counts with the figures worked out there.
@
@ Written in assembly so that every instruction, every access and every
@ cache line of the measured code is known:
@ - each probe's measured code starts on a 32-byte line that nothing fetched
@   before (begin_measure ends the line before with its call of
@   measure_begins), so the instruction cache misses once at the start of
@   each part for each line the code spans;
@ - the probes keep their return address in r11 and touch no stack, so no
@   write is left in the write buffer when a part begins;
@ - the buffers lie in .bss and are never read before their probe, so none
@   of their lines is in the data cache, and flush_caches (32 KB read, twice
@   the data cache) runs before the probes that would otherwise replace a
@   dirty line: it leaves only clean lines and an idle memory behind.
    .syntax unified
    .arm
    .text

@ Ends the current line with the call of measure_begins: the measured code
@ that follows starts a fresh line.
    .macro begin_measure
    .balign 32
    .rept 7
    nop
    .endr
    bl measure_begins
    .endm

@ The markers: they do nothing but return (and keep r0-r3).
    .balign 32
    .global measure_begins
    .type measure_begins, %function
measure_begins:
    bx lr
    .size measure_begins, . - measure_begins

    .global measure_ends
    .type measure_ends, %function
measure_ends:
    bx lr
    .size measure_ends, . - measure_ends

@ Marks [r0, r1] as uncached memory: the plugin takes the range from the
@ addresses of these two loads.
    .global measure_uncached
    .type measure_uncached, %function
measure_uncached:
    ldrb r2, [r0]
    ldrb r2, [r1]
    bx lr
    .size measure_uncached, . - measure_uncached

@ Reads 32 KB, twice the data cache: the first half pushes out every line
@ that was there (dirty ones are written back), the second half pushes out
@ the first, so only clean lines stay and no write is left queued.
    .balign 32
    .type flush_caches, %function
flush_caches:
    ldr r0, =flush_buffer
    mov r1, #1024
1:  ldr r2, [r0], #32
    subs r1, r1, #1
    bne 1b
    bx lr
    .ltorg
    .size flush_caches, . - flush_caches

@ ---- the memory system ----

@ Sequential read of r1 words from r0, one load per word.
    .type probe_sequential_read, %function
probe_sequential_read:
    mov r11, lr
    begin_measure
1:  ldr r2, [r0], #4
    subs r1, r1, #1
    bne 1b
    bl measure_ends
    bx r11
    .size probe_sequential_read, . - probe_sequential_read

@ Column-wise write of a 320x240 surface of 16-bit pixels at r0 (pitch 640
@ bytes): 320 columns of 240 halfword stores, each 640 bytes after the last.
    .type probe_column_write, %function
probe_column_write:
    mov r11, lr
    mov r5, #153600
    sub r5, r5, #2              @ from below a column back to the top of the next
    mov r6, #640
    mov r3, #320
    begin_measure
2:  mov r2, #240
3:  strh r1, [r0], r6
    subs r2, r2, #1
    bne 3b
    sub r0, r0, r5
    subs r3, r3, #1
    bne 2b
    bl measure_ends
    bx r11
    .size probe_column_write, . - probe_column_write

@ A loop that stays in the cache: 16 passes over 4 KB at r0 (on an 8 KB
@ boundary), each word read, incremented and written back. The address
@ wraps to the start by clearing bit 12.
    .type probe_cached_loop, %function
probe_cached_loop:
    mov r11, lr
    mov r1, #16384
    begin_measure
4:  ldr r2, [r0]
    add r2, r2, #1
    str r2, [r0], #4
    bic r0, r0, #4096
    subs r1, r1, #1
    bne 4b
    bl measure_ends
    bx r11
    .size probe_cached_loop, . - probe_cached_loop

@ Row-wise write of the same surface at r0 in bursts: 4,800 stores of eight
@ registers, 32 bytes each.
    .type probe_burst_write, %function
probe_burst_write:
    mov r11, lr
    mov r9, #4800
    begin_measure
6:  stmia r0!, {r1-r8}
    subs r9, r9, #1
    bne 6b
    bl measure_ends
    bx r11
    .size probe_burst_write, . - probe_burst_write

@ ---- the core's timings ----

@ Taken branches: 1,000 passes of a decrement and a branch back.
    .type probe_branches, %function
probe_branches:
    mov r11, lr
    mov r1, #1000
    begin_measure
1:  subs r1, r1, #1
    bne 1b
    bl measure_ends
    bx r11
    .size probe_branches, . - probe_branches

@ Loads whose results are used at once: 100 passes over a word, a byte and
@ a halfword of the line at r0, each used by the next instruction or (the
@ halfword) the one after it.
    .type probe_load_use, %function
probe_load_use:
    mov r11, lr
    mov r1, #100
    begin_measure
1:  ldr r2, [r0]
    add r3, r2, #1
    ldrb r2, [r0]
    add r3, r2, #1
    ldrh r2, [r0]
    mov r4, #0
    add r3, r2, #1
    subs r1, r1, #1
    bne 1b
    bl measure_ends
    bx r11
    .size probe_load_use, . - probe_load_use

@ Writes to the PC: 100 passes of a load into the PC (from the word at r0,
@ which holds the address of the next instruction), an addition into the
@ PC, a move into it, and an addition of a shifted register into it (r8
@ is 0: it goes to the next instruction). A shift by a register into the PC
@ is unpredictable in the architecture: no code has one.
    .type probe_pc_writes, %function
probe_pc_writes:
    mov r11, lr
    mov r1, #100
    adr r5, 3f
    adr r6, 4f
    adr r7, 5f
    mov r8, #0
    begin_measure
1:  ldr pc, [r0]
pc_write_next:
    add pc, r5, #0
3:  mov pc, r6
4:  add pc, r7, r8, lsl #2
5:  subs r1, r1, #1
    bne 1b
    bl measure_ends
    bx r11
    .size probe_pc_writes, . - probe_pc_writes

@ Multiplies: 100 passes of MUL with its result used at once, SMULL, MLA
@ accumulating SMULL's result, MULS, and SMULBB with its result used at once.
    .type probe_multiplies, %function
probe_multiplies:
    mov r11, lr
    mov r1, #100
    mov r3, #3
    mov r4, #5
    begin_measure
1:  mul r2, r3, r4
    add r5, r2, #1
    smull r6, r7, r3, r4
    mla r8, r3, r4, r6
    muls r9, r3, r4
    smulbb r10, r3, r4
    add r5, r10, r9
    subs r1, r1, #1
    bne 1b
    bl measure_ends
    bx r11
    .size probe_multiplies, . - probe_multiplies

@ Load and store multiples of 1, 4 and 8 registers, 100 passes over the line
@ at r0 (read first, so the stores hit the cache); the last register of the
@ eight-register load is used at once.
    .type probe_multiples, %function
probe_multiples:
    mov r11, lr
    mov r1, #100
    begin_measure
1:  ldmia r0, {r2}
    ldmia r0, {r2-r5}
    ldmia r0, {r2-r9}
    add r10, r9, #1
    stmia r0, {r2}
    stmia r0, {r2-r5}
    stmia r0, {r2-r9}
    subs r1, r1, #1
    bne 1b
    bl measure_ends
    bx r11
    .size probe_multiples, . - probe_multiples

@ 100 passes of: an operand shifted by a register, a load and a store with
@ a shifted register offset (the store's data the load's result), a swap,
@ and a load multiple whose condition fails, over the line at r0.
    .type probe_operands, %function
probe_operands:
    mov r11, lr
    mov r1, #100
    mov r3, #1
    mov r4, #2
    mov r6, #0
    begin_measure
1:  add r2, r2, r3, lsl r4
    ldr r5, [r0, r6, lsl #2]
    str r5, [r0, r6, lsl #2]
    swp r7, r8, [r0]
    cmp r1, #0
    ldmeq r0, {r2-r9}
    subs r1, r1, #1
    bne 1b
    bl measure_ends
    bx r11
    .size probe_operands, . - probe_operands

@ ---- the caches' sets, write-back, the write buffer's depth, uncached reads ----

@ Seven loads from five lines 16 KB apart (one set whatever the ways):
@ X0 X1 X2 X3 X0 X4 X0, with X0 at r3 and the others at r4-r7.
    .type probe_ways, %function
probe_ways:
    mov r11, lr
    add r4, r3, #16384
    add r5, r4, #16384
    add r6, r5, #16384
    add r7, r6, #16384
    begin_measure
    ldr r2, [r3]
    ldr r2, [r4]
    ldr r2, [r5]
    ldr r2, [r6]
    ldr r2, [r3]
    ldr r2, [r7]
    ldr r2, [r3]
    bl measure_ends
    bx r11
    .size probe_ways, . - probe_ways

@ A dirty line written back: X0 (at r3) read and written in both halves,
@ X1 to X4 (16 KB apart, one set) read, then a line Y of another set.
    .type probe_write_back, %function
probe_write_back:
    mov r11, lr
    add r4, r3, #16384
    add r5, r4, #16384
    add r6, r5, #16384
    add r7, r6, #16384
    add r8, r3, #32
    begin_measure
    ldr r2, [r3]
    str r2, [r3]
    str r2, [r3, #16]
    ldr r2, [r4]
    ldr r2, [r5]
    ldr r2, [r6]
    ldr r2, [r7]
    ldr r2, [r8]
    bl measure_ends
    bx r11
    .size probe_write_back, . - probe_write_back

@ The write buffer's addresses: five single stores to five lines at r0 that
@ are not in the cache, then 32 passes of a decrement and a branch.
    .type probe_buffer_addresses, %function
probe_buffer_addresses:
    mov r11, lr
    mov r1, #32
    begin_measure
    str r2, [r0]
    str r2, [r0, #32]
    str r2, [r0, #64]
    str r2, [r0, #96]
    str r2, [r0, #128]
1:  subs r1, r1, #1
    bne 1b
    bl measure_ends
    bx r11
    .size probe_buffer_addresses, . - probe_buffer_addresses

@ The write buffer's words: three stores of eight registers to three lines
@ at r0 that are not in the cache, then 32 passes of a decrement and a
@ branch.
    .type probe_buffer_words, %function
probe_buffer_words:
    mov r11, lr
    mov r1, #32
    begin_measure
    stmia r0!, {r2-r9}
    stmia r0!, {r2-r9}
    stmia r0!, {r2-r9}
1:  subs r1, r1, #1
    bne 1b
    bl measure_ends
    bx r11
    .size probe_buffer_words, . - probe_buffer_words

@ Uncached reads: 64 words read one by one from uncached memory at r0.
    .type probe_uncached_read, %function
probe_uncached_read:
    mov r11, lr
    mov r1, #64
    begin_measure
1:  ldr r2, [r0], #4
    subs r1, r1, #1
    bne 1b
    bl measure_ends
    bx r11
    .size probe_uncached_read, . - probe_uncached_read

@ ---- conditional accesses in a long block, unaligned accesses ----

@ One block of 69 instructions (the code lies within one page, so qemu
@ translates it as one): 66 no-ops, a load multiple of eight registers whose
@ condition fails and one of four registers whose condition holds, both past
@ the block's 64th instruction, from the line at r0. The flags come from
@ before the part (Z clear), and the markers keep them.
    .balign 512
    .type probe_long_block, %function
probe_long_block:
    mov r11, lr
    cmp r11, #0
    begin_measure
    .rept 66
    mov r0, r0
    .endr
    ldmeq r0, {r2-r9}
    ldmne r0, {r2-r5}
    bl measure_ends
    bx r11
    .size probe_long_block, . - probe_long_block

@ Loads and stores at r0 (a line not in the cache) with every kind of
@ address: a word at offsets 0 (aligned), 1, 2 and 3, halfwords at 1 and 2
@ (aligned), a byte at 3 (never unaligned), a word stored at 6 and a
@ halfword at 5: six unaligned, no result used.
    .type probe_unaligned, %function
probe_unaligned:
    mov r11, lr
    begin_measure
    ldr r2, [r0]
    ldr r3, [r0, #1]
    ldr r4, [r0, #2]
    ldr r5, [r0, #3]
    ldrh r6, [r0, #1]
    ldrh r7, [r0, #2]
    ldrb r8, [r0, #3]
    str r1, [r0, #6]
    strh r1, [r0, #5]
    bl measure_ends
    bx r11
    .size probe_unaligned, . - probe_unaligned

@ The parts, in order: 1 sequential read, 2 column write to ordinary memory,
@ 3 the same into uncached memory, 4 the loop in the cache, 5 the burst
@ write to ordinary memory, 6 taken branches, 7 load-use, 8 writes to the
@ PC, 9 multiplies, 10 load and store multiples, 11 shifted operands, swap
@ and a failed condition, 12 the cache's ways, 13 a dirty line written back,
@ 14 the write buffer's addresses, 15 its words, 16 uncached reads, 17
@ conditional loads past the 64th instruction of a block, 18 unaligned
@ loads and stores.
    .balign 32
    .global main
    .type main, %function
main:
    push {r3-r11, lr}
    bl flush_caches
    ldr r0, =sequential_buffer
    mov r1, #16384
    bl probe_sequential_read
    ldr r0, =surface
    mov r1, #0
    bl probe_column_write
    ldr r0, =uncached_surface
    add r1, r0, #153600
    sub r1, r1, #1
    bl measure_uncached
    ldr r0, =uncached_surface
    bl probe_column_write
    ldr r0, =small_buffer
    bl probe_cached_loop
    ldr r0, =surface
    bl probe_burst_write
    bl flush_caches
    bl probe_branches
    ldr r0, =scratch
    bl probe_load_use
    ldr r0, =jump_slot
    bl probe_pc_writes
    bl probe_multiplies
    ldr r0, =scratch + 64
    bl probe_multiples
    ldr r0, =scratch + 96
    bl probe_operands
    bl flush_caches
    ldr r3, =set_buffer
    bl probe_ways
    bl flush_caches
    ldr r3, =dirty_buffer
    bl probe_write_back
    ldr r0, =write_buffer
    bl probe_buffer_addresses
    ldr r0, =write_buffer + 256
    bl probe_buffer_words
    ldr r0, =uncached_surface
    bl probe_uncached_read
    bl flush_caches
    ldr r0, =probe_lines
    bl probe_long_block
    bl flush_caches
    ldr r0, =probe_lines + 32
    bl probe_unaligned
    mov r0, #0
    pop {r3-r11, pc}
    .ltorg
    .size main, . - main

@ The word the PC is loaded from: where probe_pc_writes goes on.
    .data
    .balign 32
jump_slot:
    .word pc_write_next
    .balign 32

    .bss
    .balign 8192
small_buffer:
    .space 8192
sequential_buffer:
    .space 65536
surface:
    .space 153600
    .balign 32
uncached_surface:
    .space 153600
flush_buffer:
    .space 32768
scratch:
    .space 128
set_buffer:
    .space 65536 + 32
dirty_buffer:
    .space 65536 + 64
write_buffer:
    .space 512
    .balign 32
probe_lines:
    .space 64

    .section .note.GNU-stack, "", %progbits
