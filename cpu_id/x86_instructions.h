// The few processor instructions TCPUID needs: the EFLAGS tests for CPUID
// and for the alignment-check flag, CPUID itself and RDTSC. Nothing else
// lives here; turning their results into facts is done elsewhere.
#pragma once

#include <cstdint>

#include "cpu_id/cpu_id_sources.h"

namespace tardix::x86 {

// The ID-flag test: the processor executes CPUID exactly when bit 21 of
// EFLAGS can be changed (Intel SDM vol. 1, 20.1.1 "Using the CPUID
// Instruction"). Every x86-64 processor has CPUID, so a 64-bit build answers
// true without a test; a build for another architecture answers false.
bool CpuidPresent();

// The alignment-check test: bit 18 of EFLAGS (AC) can be changed on a 486
// and later, not on a 386 (Intel SDM vol. 1, 20.1.2 "Identification of
// Earlier IA-32 Processors"). A 64-bit build answers true (every x86-64
// processor has the flag); a build for another architecture answers false.
bool AlignmentCheckChangeable();

// CPUID for `leaf`; all zero where the processor has no CPUID instruction.
// Call only when CpuidPresent() is true.
CpuidRegisters Cpuid(uint32_t leaf);

// RDTSC; 0 on a build for another architecture. Call only when CPUID leaf 1
// reports the time-stamp counter.
uint64_t ReadTimeStampCounter();

}  // namespace tardix::x86
