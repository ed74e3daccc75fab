// What a cached calibration is only valid for: the processor, how many
// there are, the kernel, the scheduling the load obtained and the kernel's
// realtime reserve. One line each, no line breaks.
#pragma once

#include <string>

#include "platform/file_ops.h"
#include "speed_calibration/key_line.h"
#include "speed_calibration/machine_limit.h"

namespace tardix {

struct CurveCacheKey {
  std::string processor;       // vendor, signature and brand string (CPUID)
  std::string processor_count;
  std::string kernel_release;  // uname(2)
  std::string scheduling;      // the load's scheduling, as the caller words it
  std::string rt_runtime_us;   // /proc/sys/kernel/sched_rt_runtime_us, as read ("" when unreadable)
  std::string rt_period_us;    // /proc/sys/kernel/sched_rt_period_us
  bool operator==(const CurveCacheKey&) const = default;
  // The same processor, count and kernel, whatever the scheduling: the
  // processor's clock is the same then.
  bool SameProcessor(const CurveCacheKey& other) const {
    return processor == other.processor && processor_count == other.processor_count &&
           kernel_release == other.kernel_release;
  }
};

// This machine's key, with `scheduling` (from the caller; a leading
// "scheduling: ", as the summary line has it, is left out). Reads the two
// reserve files with a bounded read; `ops` is used for that.
CurveCacheKey MachineCurveCacheKey(const std::string& scheduling, platform::FileOps& ops);

// The reserve the key's two files name (no reserve when they do not hold
// whole numbers).
RealtimeReserve ReserveOfKey(const CurveCacheKey& key);

}  // namespace tardix
