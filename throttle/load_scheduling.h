// Start-up's choice of scheduling for the load and the control thread: the
// strongest the system grants, in this order - direct realtime (root,
// CAP_SYS_NICE, an rtprio limit), realtime through the RealtimeKit service,
// RealtimeKit's high priority (a negative nice level), normal scheduling.
// The control thread (the GUI thread, or a command's main thread) always
// gets the top level and the load threads the level below.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/realtime_kit.h"
#include "platform/scheduling.h"

namespace tardix {

class TKillThread;

struct LoadScheduling {
  // One line for standard error; empty when the full levels were granted.
  std::string notice;
  // Nothing was granted: programs from the launch list start at the lowest
  // normal priority (nice 19), so that the load still outranks them.
  bool launch_at_lowest_priority = false;
};

// Called once by the control thread after the generator exists and before
// its first Start. Never fails; waits at most about a second per service
// request.
LoadScheduling ObtainLoadScheduling(TKillThread& generator);

// Called by the control thread before each Start: when the load threads or
// the control thread have lost what was granted (RealtimeKit's watchdog
// demotes every realtime thread without notice; a thread past its runtime
// limit falls back by itself), asks once more. Returns a notice line when it
// could not be restored, else empty.
std::string KeepLoadScheduling(TKillThread& generator);

// What the choice needs from the system, so that tests can feed it anything.
class SchedulingSystem {
 public:
  virtual ~SchedulingSystem() = default;
  // Direct realtime, as platform::EnterRealtimeClass.
  virtual platform::RealtimeGrant EnterRealtimeClass() = 0;
  // A RealtimeKit client for the calling thread.
  virtual std::unique_ptr<platform::RealtimeKit> ConnectRealtimeKit() = 0;
  virtual bool LimitRealtimeRuntime(int64_t soft_us, int64_t hard_us) = 0;
  virtual void FallBackToNormalOnRealtimeOverrun() = 0;
  virtual void UseLevelsGrantedElsewhere(platform::RealtimeLevels levels) = 0;
  virtual platform::CurrentScheduling SchedulingOf(int kernel_thread_id) = 0;
  virtual bool SetThreadNormal(int kernel_thread_id) = 0;
  virtual int CurrentThreadId() = 0;
};

// SchedulingSystem on this machine, through platform/.
class MachineScheduling final : public SchedulingSystem {
 public:
  // The time-out of each RealtimeKit request.
  static constexpr std::chrono::milliseconds kRequestTimeout{1000};
  platform::RealtimeGrant EnterRealtimeClass() override;
  std::unique_ptr<platform::RealtimeKit> ConnectRealtimeKit() override;
  bool LimitRealtimeRuntime(int64_t soft_us, int64_t hard_us) override;
  void FallBackToNormalOnRealtimeOverrun() override;
  void UseLevelsGrantedElsewhere(platform::RealtimeLevels levels) override;
  platform::CurrentScheduling SchedulingOf(int kernel_thread_id) override;
  bool SetThreadNormal(int kernel_thread_id) override;
  int CurrentThreadId() override;
};

// The choice itself, for one control thread and its load threads. The two
// functions above use one of these on MachineScheduling.
class LoadSchedulingChoice {
 public:
  enum class Kind { Normal, HighPriority, ServiceRealtime, DirectRealtime };

  explicit LoadSchedulingChoice(SchedulingSystem& system) : system_(system) {}

  // Obtain and Keep for the calling thread (the control thread) and the
  // load threads with these kernel thread ids.
  LoadScheduling Obtain(const std::vector<int>& load_threads);
  std::string Keep(const std::vector<int>& load_threads);

  Kind Granted() const { return kind_; }
  platform::RealtimeLevels Levels() const { return levels_; }
  int NiceLevel() const { return nice_; }

 private:
  // Each returns true when every thread got what it asked for; `error`
  // receives the service's answer otherwise.
  bool AskRealtime(platform::RealtimeKit& service, int control_thread, const std::vector<int>& load_threads,
                   std::string& error);
  // High priority at `nice` for the control thread and every load thread.
  bool AskHighPriority(platform::RealtimeKit& service, int nice, int control_thread,
                       const std::vector<int>& load_threads, std::string& error);
  // The control thread may also have lost its level: to the watchdog, or
  // by running past its runtime limit.
  bool ThreadsKeepTheirLevels(int control_thread, const std::vector<int>& load_threads);

  SchedulingSystem& system_;
  Kind kind_ = Kind::Normal;
  platform::RealtimeLevels levels_;
  int nice_ = 0;
};

// The RLIMIT_RTTIME start-up sets before asking the service for realtime:
// the hard limit at the service's most, the soft limit half of it, so
// that a thread past the soft limit has time to fall back to normal
// scheduling before the hard limit would end the process.
struct RealtimeRuntimeLimit {
  int64_t soft_us = 0;
  int64_t hard_us = 0;
};
RealtimeRuntimeLimit RuntimeLimitWithin(int64_t rttime_usec_max);

}  // namespace tardix
