// The choice of scheduling at start-up and its upkeep before each Start.
#include "throttle/load_scheduling.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "throttle/kill_thread.h"

namespace tardix {
namespace {

constexpr const char* kHowToGrant =
    "grant it with: sudo setcap cap_sys_nice+ep <path to tardix>, or an rtprio limit of 31 in "
    "/etc/security/limits.conf";

std::string RefusedNotice(const std::string& why, const std::string& outcome) {
  return "tardix: realtime scheduling refused (" + why + "), so " + outcome + "; " + kHowToGrant;
}

std::string NormalOutcome() {
  return "the load runs at normal priority and slows other programs less, and programs from the launch list "
         "start at the lowest priority (nice 19)";
}

std::string HighPriorityOutcome(int nice) {
  return "the load runs at high priority (nice " + std::to_string(nice) +
         ") through RealtimeKit and slows other programs less";
}

bool IsRealtimePolicy(int policy) { return policy == SCHED_RR || policy == SCHED_FIFO; }

}  // namespace

RealtimeRuntimeLimit RuntimeLimitWithin(int64_t rttime_usec_max) {
  if (rttime_usec_max < 2) return {};
  return {rttime_usec_max / 2, rttime_usec_max};
}

LoadScheduling LoadSchedulingChoice::Obtain(const std::vector<int>& load_threads) {
  const platform::RealtimeGrant direct = system_.EnterRealtimeClass();
  if (direct.levels.time_critical > 0) {
    kind_ = Kind::DirectRealtime;
    levels_ = direct.levels;
    return {direct.notice, false};
  }

  const int control_thread = system_.CurrentThreadId();
  std::unique_ptr<platform::RealtimeKit> service = system_.ConnectRealtimeKit();
  platform::RealtimeKitLimits limits;
  const platform::ServiceAnswer reachable = service->ReadLimits(limits);
  if (!reachable.granted) {
    kind_ = Kind::Normal;
    return {RefusedNotice("RealtimeKit is not available: " + reachable.error, NormalOutcome()), true};
  }

  std::string refusal;
  const platform::RealtimeLevels within = platform::LevelsWithin(limits.max_realtime_priority);
  const RealtimeRuntimeLimit runtime = RuntimeLimitWithin(limits.rttime_usec_max);
  if (within.time_critical == 0) {
    refusal = "RealtimeKit grants realtime only up to priority " + std::to_string(limits.max_realtime_priority);
  } else if (runtime.hard_us == 0) {
    refusal = "RealtimeKit allows no realtime runtime";
  } else {
    // The handler first: from the first grant on, a thread that overruns the
    // soft limit must fall back instead of ending the program.
    system_.FallBackToNormalOnRealtimeOverrun();
    if (!system_.LimitRealtimeRuntime(runtime.soft_us, runtime.hard_us)) {
      refusal = "the realtime runtime limit could not be set";
    } else {
      levels_ = within;
      if (AskRealtime(*service, control_thread, load_threads, refusal)) {
        kind_ = Kind::ServiceRealtime;
        system_.UseLevelsGrantedElsewhere(within);
        return {"tardix: realtime scheduling granted by RealtimeKit up to priority " +
                    std::to_string(limits.max_realtime_priority) + ": the load runs at realtime priority " +
                    std::to_string(within.above_normal) + " below the window's " +
                    std::to_string(within.time_critical) + " (for the full levels, " + kHowToGrant + ")",
                false};
      }
      refusal = "RealtimeKit: " + refusal;
    }
  }

  levels_ = {};
  std::string high_priority_refusal;
  if (AskHighPriority(*service, limits.min_nice_level, control_thread, load_threads, high_priority_refusal)) {
    kind_ = Kind::HighPriority;
    nice_ = limits.min_nice_level;
    // The load threads' first act must not undo the nice level.
    system_.UseLevelsGrantedElsewhere({});
    return {RefusedNotice(refusal, HighPriorityOutcome(nice_)), false};
  }
  kind_ = Kind::Normal;
  return {RefusedNotice(refusal + "; high priority: " + high_priority_refusal, NormalOutcome()), true};
}

std::string LoadSchedulingChoice::Keep(const std::vector<int>& load_threads) {
  if (kind_ != Kind::ServiceRealtime) return {};
  const int control_thread = system_.CurrentThreadId();
  if (ThreadsKeepTheirLevels(control_thread, load_threads)) return {};
  std::unique_ptr<platform::RealtimeKit> service = system_.ConnectRealtimeKit();
  std::string refusal;
  if (AskRealtime(*service, control_thread, load_threads, refusal)) return {};
  std::string outcome = "the load runs at normal priority until a later Start gets it back";
  platform::RealtimeKitLimits limits;
  std::string high_priority_refusal;
  if (service->ReadLimits(limits).granted &&
      AskHighPriority(*service, limits.min_nice_level, control_thread, load_threads, high_priority_refusal)) {
    outcome = "the load runs at high priority (nice " + std::to_string(limits.min_nice_level) +
              ") until a later Start gets realtime back";
  }
  return "tardix: RealtimeKit took realtime scheduling back and refused it again (" + refusal + "), so " + outcome;
}

bool LoadSchedulingChoice::AskRealtime(platform::RealtimeKit& service, int control_thread,
                                       const std::vector<int>& load_threads, std::string& error) {
  // The control thread first: the load must never run above it.
  platform::ServiceAnswer answer = service.MakeThreadRealtime(control_thread, levels_.time_critical);
  if (!answer.granted) {
    error = answer.error;
    return false;
  }
  for (std::size_t i = 0; i < load_threads.size(); ++i) {
    answer = service.MakeThreadRealtime(load_threads[i], levels_.above_normal);
    if (!answer.granted) {
      error = answer.error;
      // All load threads at one level or none: undo the grants so far.
      for (std::size_t j = 0; j < i; ++j) system_.SetThreadNormal(load_threads[j]);
      return false;
    }
  }
  return true;
}

bool LoadSchedulingChoice::AskHighPriority(platform::RealtimeKit& service, int nice, int control_thread,
                                           const std::vector<int>& load_threads, std::string& error) {
  // The control thread gets the same nice level: none ranks higher, and one
  // at nice 0 would be nearly starved by load threads at high priority.
  platform::ServiceAnswer answer = service.MakeThreadHighPriority(control_thread, nice);
  for (std::size_t i = 0; answer.granted && i < load_threads.size(); ++i) {
    answer = service.MakeThreadHighPriority(load_threads[i], nice);
  }
  if (!answer.granted) error = answer.error;
  return answer.granted;
}

bool LoadSchedulingChoice::ThreadsKeepTheirLevels(int control_thread, const std::vector<int>& load_threads) {
  const auto at = [this](int thread, int priority) {
    const platform::CurrentScheduling scheduling = system_.SchedulingOf(thread);
    return IsRealtimePolicy(scheduling.policy) && scheduling.priority == priority;
  };
  return at(control_thread, levels_.time_critical) &&
         std::all_of(load_threads.begin(), load_threads.end(),
                     [&](int thread) { return at(thread, levels_.above_normal); });
}

platform::RealtimeGrant MachineScheduling::EnterRealtimeClass() { return platform::EnterRealtimeClass(); }

std::unique_ptr<platform::RealtimeKit> MachineScheduling::ConnectRealtimeKit() {
  return platform::ConnectRealtimeKit(kRequestTimeout);
}

bool MachineScheduling::LimitRealtimeRuntime(int64_t soft_us, int64_t hard_us) {
  return platform::LimitRealtimeRuntime(soft_us, hard_us);
}

void MachineScheduling::FallBackToNormalOnRealtimeOverrun() { platform::FallBackToNormalOnRealtimeOverrun(); }

void MachineScheduling::UseLevelsGrantedElsewhere(platform::RealtimeLevels levels) {
  platform::UseLevelsGrantedElsewhere(levels);
}

platform::CurrentScheduling MachineScheduling::SchedulingOf(int kernel_thread_id) {
  return platform::SchedulingOf(kernel_thread_id);
}

bool MachineScheduling::SetThreadNormal(int kernel_thread_id) { return platform::SetThreadNormal(kernel_thread_id); }

int MachineScheduling::CurrentThreadId() { return platform::CurrentThreadId(); }

namespace {

LoadSchedulingChoice& ProgramChoice() {
  static MachineScheduling system;
  static LoadSchedulingChoice choice(system);
  return choice;
}

// The generator's load threads, once each has recorded its kernel id (they
// do so at once when created, before their first Start). Waits up to two
// seconds in 1 ms steps, enough for a thread to be scheduled on a loaded
// machine; a thread still without an id then is left out of the request
// rather than hold start-up.
std::vector<int> LoadThreadIds(const TKillThread& generator) {
  std::vector<int> ids = generator.KernelThreadIds();
  for (int wait = 0; wait < 2000 && std::find(ids.begin(), ids.end(), 0) != ids.end(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ids = generator.KernelThreadIds();
  }
  ids.erase(std::remove(ids.begin(), ids.end(), 0), ids.end());
  return ids;
}

}  // namespace

LoadScheduling ObtainLoadScheduling(TKillThread& generator) { return ProgramChoice().Obtain(LoadThreadIds(generator)); }

std::string KeepLoadScheduling(TKillThread& generator) { return ProgramChoice().Keep(LoadThreadIds(generator)); }

}  // namespace tardix
