// The realtime signal this program takes for itself. Every file that sends,
// handles or resets it names it through here.
#pragma once

#include <signal.h>

namespace tardix::platform {

// Halts a suspendable thread (platform/posix/suspendable_thread.cpp).
// SIGRTMIN is only known at run time: glibc keeps the lowest realtime
// signals for its own use (signal(7)), so the number is an offset from it.
inline int SuspendSignal() { return SIGRTMIN + 2; }

// The reserved signals as a list, for code that resets them all (a new
// process gets their default handling).
inline constexpr int kReservedSignalCount = 1;
inline int ReservedSignal(int index) { return index == 0 ? SuspendSignal() : 0; }

}  // namespace tardix::platform
