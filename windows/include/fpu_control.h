// The x87's control word for the programs built for Windows, as glibc's
// <fpu_control.h> offers it on Linux: the program sets up its arithmetic,
// and the tests compare with the x87, through these few names on both. The
// instructions are the x87's own; GCC assembles them alike for either.
#pragma once

typedef unsigned short fpu_control_t;

// Precision control: bits 8 and 9; both set is the 64-bit significand.
#define _FPU_EXTENDED 0x300

#define _FPU_GETCW(cw) __asm__ __volatile__("fnstcw %0" : "=m"(cw))
#define _FPU_SETCW(cw) __asm__ __volatile__("fldcw %0" : : "m"(cw))
