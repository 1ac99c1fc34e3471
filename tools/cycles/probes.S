@ Probes of the cycle model (cycles_plugin.cpp): small loops whose cycles
@ follow by hand from the model's parameters, each between a call of
@ measure_begins and one of measure_ends. check-probes.sh runs them under the
@ plugin and compares its counts with the figures worked out there.
@
@ Written in assembly so that every instruction, every access and every
@ cache line of the measured code is known:
@ - each probe's measured code fills exactly one 32-byte line that nothing
@   fetched before (its call of measure_begins ends the line before), so the
@   instruction cache misses once at the start of each part;
@ - the probes keep their return address in r11 and touch no stack, so no
@   write is left in the write buffer when a part begins;
@ - the buffers lie in .bss and are never read before their probe, so none
@   of their lines is in the data cache, and main first reads 32 KB, which
@   leaves no dirty line behind that a probe's fills would write back.
    .syntax unified
    .arm
    .text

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

@ Sequential read of r1 words from r0, one load per word.
    .balign 32
    .type probe_sequential_read, %function
probe_sequential_read:
    mov r11, lr
    .rept 6
    nop
    .endr
    bl measure_begins
1:  ldr r2, [r0], #4
    subs r1, r1, #1
    bne 1b
    bl measure_ends
    bx r11
    .size probe_sequential_read, . - probe_sequential_read

@ Column-wise write of a 320x240 surface of 16-bit pixels at r0 (pitch 640
@ bytes): 320 columns of 240 halfword stores, each 640 bytes after the last.
    .balign 32
    .type probe_column_write, %function
probe_column_write:
    mov r11, lr
    mov r5, #153600
    sub r5, r5, #2              @ from below a column back to the top of the next
    mov r6, #640
    mov r3, #320
    nop
    nop
    bl measure_begins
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
    .balign 32
    .type probe_cached_loop, %function
probe_cached_loop:
    mov r11, lr
    mov r1, #16384
    .rept 5
    nop
    .endr
    bl measure_begins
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
    .balign 32
    .type probe_burst_write, %function
probe_burst_write:
    mov r11, lr
    mov r9, #4800
    .rept 5
    nop
    .endr
    bl measure_begins
6:  stmia r0!, {r1-r8}
    subs r9, r9, #1
    bne 6b
    bl measure_ends
    bx r11
    .size probe_burst_write, . - probe_burst_write

@ The parts, in order: 1 sequential read, 2 column write to ordinary memory,
@ 3 the same into uncached memory, 4 the loop in the cache, 5 the burst write
@ to ordinary memory.
    .balign 32
    .global main
    .type main, %function
main:
    push {r3-r11, lr}
    @ Reading 32 KB first leaves only clean lines in the data cache: the
    @ lines the start-up wrote are written back here, not during a part.
    ldr r0, =flush_buffer
    mov r1, #1024
5:  ldr r2, [r0], #32
    subs r1, r1, #1
    bne 5b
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
    mov r0, #0
    pop {r3-r11, pc}
    .ltorg
    .size main, . - main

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

    .section .note.GNU-stack, "", %progbits
