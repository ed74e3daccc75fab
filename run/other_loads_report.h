// The notice about other running loads, looked for beside the command's
// run: the look reads every thread of every process (seconds on a machine
// with tens of thousands of threads), so it never stands between tardix-run
// and its command's start.
#pragma once

namespace tardix::run {

// Starts a thread at the lowest normal priority (nice 19) that looks for other running loads
// (NoticeOfOtherRunningLoads) and prints the notice on standard error once
// it is known. Call before this thread takes a realtime level: a new thread
// inherits its creator's scheduling, and the look must not run above the
// programs it looks at. The thread is detached; the process's end ends it
// wherever it is. False when no thread could be made: then there is no
// notice, and nothing else changes.
bool ReportOtherLoadsMeanwhile();

}  // namespace tardix::run
