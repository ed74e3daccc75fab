// The processor instructions of x86_instructions.h, through the compiler's
// intrinsics where it has them and a few lines of inline assembly for the
// EFLAGS tests that only a 32-bit build needs.
#include "cpu_id/x86_instructions.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace tardix::x86 {

#if defined(__x86_64__)

bool CpuidPresent() { return true; }

bool AlignmentCheckChangeable() { return true; }

#elif defined(__i386__)

namespace {
constexpr uint32_t kIdFlag = 1u << 21;
constexpr uint32_t kAlignmentCheckFlag = 1u << 18;
}  // namespace

bool CpuidPresent() {
  // Read EFLAGS, write it back with the ID flag inverted, read it again,
  // then put the first reading back.
  uint32_t before = 0;
  uint32_t after = 0;
  asm volatile(
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl %2, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "pushl %0\n\t"
      "popfl"
      : "=&r"(before), "=&r"(after)
      : "i"(kIdFlag)
      : "cc", "memory");
  return before != after;
}

bool AlignmentCheckChangeable() {
  // As above with the AC flag. While AC is set, an unaligned access in user
  // mode faults, so the stack is aligned to 4 bytes for the test and the
  // old stack pointer and EFLAGS are put back afterwards.
  uint32_t before = 0;
  uint32_t after = 0;
  uint32_t saved_stack = 0;
  asm volatile(
      "movl %%esp, %2\n\t"
      "andl $-4, %%esp\n\t"
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl %3, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "pushl %0\n\t"
      "popfl\n\t"
      "movl %2, %%esp"
      : "=&r"(before), "=&r"(after), "=&r"(saved_stack)
      : "i"(kAlignmentCheckFlag)
      : "cc", "memory");
  return before != after;
}

#else

bool CpuidPresent() { return false; }

bool AlignmentCheckChangeable() { return false; }

#endif

#if defined(__x86_64__) || defined(__i386__)

CpuidRegisters Cpuid(uint32_t leaf) {
  CpuidRegisters registers;
  __cpuid(leaf, registers.eax, registers.ebx, registers.ecx, registers.edx);
  return registers;
}

uint64_t ReadTimeStampCounter() { return __rdtsc(); }

#else

CpuidRegisters Cpuid(uint32_t) { return {}; }

uint64_t ReadTimeStampCounter() { return 0; }

#endif

}  // namespace tardix::x86
