// Start-up's choice of scheduling for the load and the control thread, and
// its upkeep: the strongest the system grants, in this order - direct
// realtime (root, CAP_SYS_NICE, an rtprio limit), realtime through the
// RealtimeKit service, RealtimeKit's high priority (a negative nice level),
// normal scheduling. Whatever each request answers, when Obtain or Keep
// returns
//   (a) every load thread has the same scheduling,
//   (b) the control thread (the GUI thread, or tardix-run's main thread)
//       ranks strictly above every load thread, or every thread runs at
//       normal scheduling and started programs start at nice 19, and
//   (c) the notice and the summary describe what the threads hold,
//       as read back from the system.
// On any failure the load threads go down to normal scheduling rather than
// stay in a mixture.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/realtime_kit.h"
#include "platform/scheduling.h"

namespace tardix {

class TKillThread;

struct LoadScheduling {
  // One line for standard error; empty when the full levels hold, and from
  // Keep when nothing was lost or all of it came back.
  std::string notice;
  // What holds now, for tardix-run --verbose: "scheduling: the control
  // thread at ..., N load threads at ...". No program prefix: the line
  // that carries it adds the one prefix.
  std::string summary;
  // From Obtain only, and only where the load got less than realtime
  // scheduling: the notice's text without the program's prefix - what the
  // load got, the cause, and the one step for more (the exact
  // limits.conf line with the user's name, then a new login). The window
  // shows it where a menu start shows something: a desktop notification
  // and the tray icon's tool tip. Empty otherwise.
  std::string shortfall;
  // The load runs at normal scheduling: started programs start at the
  // lowest normal priority (nice 19), so that the load still outranks them.
  bool launch_at_lowest_priority = false;
  // The nice level started programs get, which a calibration's probe takes.
  int StartedProgramsNice() const { return launch_at_lowest_priority ? platform::kLowestNice : 0; }
};

// Whose control thread asks: the notices speak to that program's user.
enum class ControlProgram { Window, Run };

// Called once by the control thread after the generator exists and before
// its first Start. Never fails; returns within about 1.5 s whatever the
// service does.
LoadScheduling ObtainLoadScheduling(TKillThread& generator, ControlProgram program = ControlProgram::Window);

// Called by the control thread before each Start (the window) or every few
// seconds (tardix-run): when a thread has lost its level (RealtimeKit's
// watchdog demotes every realtime thread without notice; a thread past its
// runtime limit falls back by itself), asks once more, within about 1.5 s.
LoadScheduling KeepLoadScheduling(TKillThread& generator);

// The time Obtain, and each Keep, may take in all.
inline constexpr std::chrono::milliseconds kSchedulingDeadline{1500};

// rtkit-daemon's limits per user (its defaults; the service does not
// publish them). They count the audio server's threads and requests too.
struct RealtimeKitQuota {
  int threads_per_user = 25;     // raised (realtime or negative nice) at once
  int requests_per_burst = 25;   // grants asked for ...
  std::chrono::seconds burst{20};  // ... within this time
};

// In the high-priority outcome the load runs this many nice levels below
// the control thread's: a GUI thread sharing a processor with a load thread
// gets two thirds of it (nice weights 29154 : 14949 at -15 : -12), and a
// program at nice 0 still gets only about 6 %.
inline constexpr int kHighPriorityGap = 3;

// What the choice needs from the system, so that tests can feed it anything.
class SchedulingSystem {
 public:
  virtual ~SchedulingSystem() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // Direct realtime, as platform::EnterRealtimeClass.
  virtual platform::RealtimeGrant EnterRealtimeClass() = 0;
  // A RealtimeKit client for the calling thread, answering by `deadline`.
  virtual std::unique_ptr<platform::RealtimeKit> ConnectRealtimeKit(
      std::chrono::steady_clock::time_point deadline) = 0;
  virtual platform::RealtimeRuntime CurrentRealtimeRuntime() = 0;
  virtual bool LimitRealtimeRuntime(int64_t soft_us, int64_t hard_us) = 0;
  virtual void FallBackToNormalOnRealtimeOverrun(const char* program) = 0;
  virtual void UseLevelsGrantedElsewhere(platform::RealtimeLevels levels) = 0;
  virtual platform::CurrentScheduling SchedulingOf(int kernel_thread_id) = 0;
  virtual int NiceOf(int kernel_thread_id) = 0;
  virtual bool SetThreadNormal(int kernel_thread_id) = 0;
  virtual bool SetThreadRealtime(int kernel_thread_id, int priority) = 0;
  virtual bool SetThreadNice(int kernel_thread_id, int nice) = 0;
  virtual int CurrentThreadId() = 0;
  virtual std::string ProgramPath() = 0;
  // The user's name as /etc/security/limits.conf takes it: the login name,
  // or ":UID" (an exact user id) for a user without one.
  virtual std::string UserName() = 0;
};

// SchedulingSystem on this machine, through platform/.
class MachineScheduling final : public SchedulingSystem {
 public:
  std::chrono::steady_clock::time_point Now() override;
  platform::RealtimeGrant EnterRealtimeClass() override;
  std::unique_ptr<platform::RealtimeKit> ConnectRealtimeKit(std::chrono::steady_clock::time_point deadline) override;
  platform::RealtimeRuntime CurrentRealtimeRuntime() override;
  bool LimitRealtimeRuntime(int64_t soft_us, int64_t hard_us) override;
  void FallBackToNormalOnRealtimeOverrun(const char* program) override;
  void UseLevelsGrantedElsewhere(platform::RealtimeLevels levels) override;
  platform::CurrentScheduling SchedulingOf(int kernel_thread_id) override;
  int NiceOf(int kernel_thread_id) override;
  bool SetThreadNormal(int kernel_thread_id) override;
  bool SetThreadRealtime(int kernel_thread_id, int priority) override;
  bool SetThreadNice(int kernel_thread_id, int nice) override;
  int CurrentThreadId() override;
  std::string ProgramPath() override;
  std::string UserName() override;
};

// A thread's scheduling as read back: policy (SCHED_OTHER, _FIFO, _RR),
// realtime priority, nice level.
struct ThreadScheduling {
  int policy = 0;
  int priority = 0;
  int nice = 0;
  bool operator==(const ThreadScheduling&) const = default;
};

// The choice itself, for one control thread and its load threads. The two
// functions above use one of these on MachineScheduling.
class LoadSchedulingChoice {
 public:
  // What the load threads hold.
  enum class Kind { Normal, HighPriority, ServiceRealtime, DirectRealtime };

  explicit LoadSchedulingChoice(SchedulingSystem& system, ControlProgram program = ControlProgram::Window,
                                RealtimeKitQuota quota = {})
      : system_(system), program_(program), quota_(quota) {}

  // Obtain and Keep for the calling thread (the control thread) and the
  // load threads with these kernel thread ids.
  LoadScheduling Obtain(const std::vector<int>& load_threads);
  LoadScheduling Keep(const std::vector<int>& load_threads);

  Kind Granted() const;
  // The realtime levels aimed at (control, load); 0 when realtime is out of reach.
  platform::RealtimeLevels Levels() const { return levels_; }
  // The load threads' nice level in the high-priority outcome.
  int NiceLevel() const { return held_load_.nice; }

 private:
  enum class Source { None, Direct, Service };
  using TimePoint = std::chrono::steady_clock::time_point;

  ThreadScheduling Observe(int thread);
  int Rank(const ThreadScheduling& level) const;
  bool IsNormal(const ThreadScheduling& level) const;
  bool IsRealtimeAt(const ThreadScheduling& level, int priority) const;
  bool InvariantHolds(int control_thread, const std::vector<int>& load_threads);
  // Every load thread back to normal scheduling at the starting nice level.
  void LowerToNormal(const std::vector<int>& load_threads);

  void ArrangeDirect(int control_thread, const std::vector<int>& load_threads);
  void ArrangeThroughService(platform::RealtimeKit& service, int control_thread,
                             const std::vector<int>& load_threads, TimePoint deadline);
  // One request, counted against the service's burst limit; refused at
  // once past the deadline.
  bool Ask(platform::RealtimeKit& service, bool realtime, int thread, int value, TimePoint deadline,
           std::string& error);
  // The same request for each of `threads` not yet at the level; stops at
  // the first refusal.
  bool AskEach(platform::RealtimeKit& service, bool realtime, const std::vector<int>& threads, int value,
               TimePoint deadline, std::string& error);
  int RequestsLeft();
  void Record(int control_thread, const std::vector<int>& load_threads);
  LoadScheduling Describe(bool from_keep, bool weaker_than_before) const;
  std::string LevelText(const ThreadScheduling& level) const;
  std::string Outcome() const;
  std::string Advice() const;
  std::string Prefix() const;

  SchedulingSystem& system_;
  ControlProgram program_;
  RealtimeKitQuota quota_;
  Source source_ = Source::None;
  platform::RealtimeLevels levels_;
  int direct_ceiling_ = 0;
  // Realtime was permitted and the kernel refused it to the control group.
  bool refused_to_control_group_ = false;
  bool service_realtime_possible_ = false;
  int service_max_priority_ = 0;
  int min_nice_ = 0;
  bool service_high_priority_possible_ = false;
  int base_nice_ = 0;
  std::deque<TimePoint> requests_;
  // Why the stronger levels were not reached, for the notice.
  std::string realtime_refusal_;
  std::string high_priority_refusal_;
  // What the threads held when Obtain or Keep last returned.
  ThreadScheduling held_control_;
  ThreadScheduling held_load_;
  std::size_t held_load_count_ = 0;
  bool held_load_mixed_ = false;
  // What Obtain got: Keep asks again while the threads hold less.
  ThreadScheduling target_control_;
  ThreadScheduling target_load_;
};

// The RLIMIT_RTTIME start-up sets before asking the service for realtime:
// the hard limit at the service's most, the soft limit at three quarters
// of it (150 of 200 ms). Measured on a 2-processor virtual machine, a load
// thread's longest stretch between two pauses is 43 ms of processor time
// (factor 96, the longest cycle), so 150 ms leaves it more than three times
// that on a slower machine. The count is scheduler ticks while the thread
// runs, and a host stalling the virtual machine adds its stall: a stall
// counted past the hard limit kills whatever the soft limit, one counted
// past the soft limit only demotes, so a higher soft limit turns more
// stalls into nothing. The 50 ms left above it are for the overrun handler,
// which needs well under a millisecond to put the limit back and demote
// the thread.
struct RealtimeRuntimeLimit {
  int64_t soft_us = 0;
  int64_t hard_us = 0;
};
RealtimeRuntimeLimit RuntimeLimitWithin(int64_t rttime_usec_max);

}  // namespace tardix
