// The choice of scheduling at start-up and its upkeep before each Start.
#include "throttle/load_scheduling.h"

#include <algorithm>
#include <string>

namespace tardix {
namespace {

using platform::IsRealtimePolicy;

// Why the service is not asked again: its limit on requests, as the
// refusal's cause says it.
std::string RequestLimitText(const RealtimeKitQuota& quota) {
  return "at most " + std::to_string(quota.requests_per_burst) + " requests in " + std::to_string(quota.burst.count()) +
         " s";
}

}  // namespace

// The soft limit is three quarters of the hard one, so a thread that overruns reaches the soft
// limit while there is still time to react. 200000 gives 150000 and 200000. Dividing first keeps
// the product from overflowing, at the cost of rounding down: 7 gives 3 and 7. Below 4 the quarter
// would be 0, so an empty limit is returned, which Obtain takes to mean that realtime is not
// possible.
RealtimeRuntimeLimit RuntimeLimitWithin(int64_t rttime_usec_max) {
  if (rttime_usec_max < 4) return {};
  return {rttime_usec_max / 4 * 3, rttime_usec_max};
}

// Reads the level from the system each time instead of remembering what was asked for, so a grant
// that was later withdrawn shows up. The priority is set to 0 for a normal thread, while the nice
// level is kept even for a realtime one.
ThreadScheduling LoadSchedulingChoice::Observe(int thread) {
  const platform::CurrentScheduling scheduling = system_.SchedulingOf(thread);
  ThreadScheduling level;
  level.policy = scheduling.policy;
  level.priority = IsRealtimePolicy(scheduling.policy) ? scheduling.priority : 0;
  level.nice = system_.NiceOf(thread);
  return level;
}

// Realtime outranks every nice level; among normal threads a lower nice
// level ranks higher. The nice level means nothing to a realtime thread.
int LoadSchedulingChoice::Rank(const ThreadScheduling& level) const {
  // Nice levels run from -20 to 19, so normal threads rank from -19 to 20, and the offset of 1000
  // puts even the lowest realtime priority above them all.
  if (IsRealtimePolicy(level.policy)) return 1000 + level.priority;
  return -level.nice;
}

// Normal is measured against the control thread's nice level as Obtain found it, not against 0: a
// program started at nice 5 counts 5 and above as normal.
bool LoadSchedulingChoice::IsNormal(const ThreadScheduling& level) const {
  return !IsRealtimePolicy(level.policy) && level.nice >= base_nice_;
}

bool LoadSchedulingChoice::IsRealtimeAt(const ThreadScheduling& level, int priority) const {
  return IsRealtimePolicy(level.policy) && level.priority == priority;
}

// Two conditions must hold: the load threads share one level, and the control thread ranks
// strictly above them unless both sides are normal. With a base of 0, control at -10 and load at
// -5 passes (10 > 5), and so does 0 with 0, but control at 0 with load at -5 fails. Without load
// threads there is nothing to outrank.
bool LoadSchedulingChoice::InvariantHolds(int control_thread, const std::vector<int>& load_threads) {
  if (load_threads.empty()) return true;
  const ThreadScheduling control = Observe(control_thread);
  const ThreadScheduling first = Observe(load_threads.front());
  for (const int thread : load_threads) {
    const ThreadScheduling load = Observe(thread);
    // Among realtime threads only the priority is compared, since their nice levels have no
    // effect; among normal ones only the nice level.
    const bool same = IsRealtimePolicy(first.policy)
                          ? IsRealtimePolicy(load.policy) && load.priority == first.priority
                          : !IsRealtimePolicy(load.policy) && load.nice == first.nice;
    if (!same) return false;
  }
  return Rank(control) > Rank(first) || (IsNormal(control) && IsNormal(first));
}

void LoadSchedulingChoice::LowerToNormal(const std::vector<int>& load_threads) {
  for (const int thread : load_threads) {
    const ThreadScheduling level = Observe(thread);
    if (IsRealtimePolicy(level.policy)) system_.SetThreadNormal(thread);
    // Also done for a thread that was realtime: its nice level begins to count once it is back
    // under normal scheduling, and a leftover high one would keep it above the base level.
    if (level.nice != base_nice_) system_.SetThreadNice(thread, base_nice_);
  }
}

// Counts over a sliding window. Ask appends in time order, so the oldest request is in front and
// dropping stops at the first one still inside the window. The history is kept between Obtain and
// later Keep calls, because the service's window spans them too. If 25 are allowed and 9 are
// recent, 16 are left.
int LoadSchedulingChoice::RequestsLeft() {
  const TimePoint now = system_.Now();
  while (!requests_.empty() && now - requests_.front() >= quota_.burst) requests_.pop_front();
  return quota_.requests_per_burst - static_cast<int>(requests_.size());
}

bool LoadSchedulingChoice::Ask(platform::RealtimeKit& service, bool realtime, int thread, int value,
                               TimePoint deadline, std::string& error) {
  // Checked before the request is recorded, so running out of time uses up none of the allowance.
  if (system_.Now() >= deadline) {
    error = platform::kNoAnswerInTime;
    return false;
  }
  // Recorded before the answer is known: a refused or unanswered request counts against the limit
  // as well.
  requests_.push_back(system_.Now());
  const platform::ServiceAnswer answer =
      realtime ? service.MakeThreadRealtime(thread, value) : service.MakeThreadHighPriority(thread, value);
  if (!answer.granted) error = answer.error;
  return answer.granted;
}

// Brings every thread to the same level, or returns false with the cause. A refusal partway leaves
// the threads before it at the new level, so the caller has to lower them all again after a false.
bool LoadSchedulingChoice::AskEach(platform::RealtimeKit& service, bool realtime, const std::vector<int>& threads,
                                   int value, TimePoint deadline, std::string& error) {
  std::vector<int> asked;
  for (const int thread : threads) {
    const ThreadScheduling level = Observe(thread);
    // The match is exact: a thread with a higher nice priority than wanted is asked for too,
    // because all load threads must end up equal.
    const bool there = realtime ? IsRealtimeAt(level, value) : (!IsRealtimePolicy(level.policy) && level.nice == value);
    if (!there) asked.push_back(thread);
  }
  // All or nothing: with 8 threads to ask for and 5 requests left, none is sent, since a partly
  // raised load would have to be lowered again. When every thread is already in place this passes
  // even with no requests left.
  if (static_cast<int>(asked.size()) > RequestsLeft()) {
    error = RequestLimitText(quota_);
    return false;
  }
  for (const int thread : asked) {
    if (!Ask(service, realtime, thread, value, deadline, error)) return false;
  }
  return true;
}

// The control thread is raised before any load thread, so that the load never outranks it in
// between. If either step fails, the whole load goes back to normal, while the control thread
// keeps whatever it got.
void LoadSchedulingChoice::ArrangeDirect(int control_thread, const std::vector<int>& load_threads) {
  if (!IsRealtimeAt(Observe(control_thread), levels_.time_critical)) {
    system_.SetThreadRealtime(control_thread, levels_.time_critical);
  }
  // Read back instead of relying on the call's result: the load may only be raised once the
  // control thread really has its level.
  if (!IsRealtimeAt(Observe(control_thread), levels_.time_critical)) {
    realtime_refusal_ = "the system refused the control thread's level";
    LowerToNormal(load_threads);
    return;
  }
  for (const int thread : load_threads) {
    if (!IsRealtimeAt(Observe(thread), levels_.above_normal) &&
        !system_.SetThreadRealtime(thread, levels_.above_normal)) {
      realtime_refusal_ = "the system refused a load thread's level";
      LowerToNormal(load_threads);
      return;
    }
  }
}

// Works down from realtime to a high nice level to normal, first for the control thread and then
// for the load, whose choice depends on what the control thread actually holds. A refusal is noted
// and the next lower level tried, all within the one deadline.
void LoadSchedulingChoice::ArrangeThroughService(platform::RealtimeKit& service, int control_thread,
                                                 const std::vector<int>& load_threads, TimePoint deadline) {
  // The control thread takes one of the user's places too: with a limit of 8, eight load threads
  // need 9 and do not fit.
  const bool threads_fit = 1 + static_cast<int>(load_threads.size()) <= quota_.threads_per_user;
  const std::string too_many_threads = "at most " + std::to_string(quota_.threads_per_user) +
                                       " threads per user, " + std::to_string(1 + load_threads.size()) + " needed";
  std::string error;

  // The control thread first: the load must never run above it.
  if (service_realtime_possible_ && !IsRealtimeAt(Observe(control_thread), levels_.time_critical)) {
    if (RequestsLeft() < 1) {
      realtime_refusal_ = RequestLimitText(quota_);
    } else if (!Ask(service, true, control_thread, levels_.time_critical, deadline, error)) {
      realtime_refusal_ = error;
    }
  }
  ThreadScheduling control = Observe(control_thread);
  if (!IsRealtimePolicy(control.policy) && service_high_priority_possible_ && control.nice != min_nice_) {
    if (RequestsLeft() < 1) {
      high_priority_refusal_ = RequestLimitText(quota_);
    } else if (!Ask(service, false, control_thread, min_nice_, deadline, error)) {
      high_priority_refusal_ = error;
    }
    // Read again because the choices below depend on the level in effect, whether or not the
    // request was granted.
    control = Observe(control_thread);
  }

  // The load threads: realtime below a realtime control thread, else a
  // nice level below the control thread's, else normal scheduling.
  if (service_realtime_possible_ && IsRealtimeAt(control, levels_.time_critical)) {
    if (!threads_fit) {
      realtime_refusal_ = too_many_threads;
    } else if (AskEach(service, true, load_threads, levels_.above_normal, deadline, error)) {
      return;
    } else {
      realtime_refusal_ = error;
    }
    // Takes back realtime that some load threads may have been given before a later one was
    // refused, before the nice level is tried.
    LowerToNormal(load_threads);
  }
  int load_nice = 0;
  bool nice_below_control = false;
  // Any realtime control thread outranks every nice level, so the load can have the highest one
  // the service grants.
  if (service_high_priority_possible_ && IsRealtimePolicy(control.policy)) {
    load_nice = min_nice_;
    nice_below_control = true;
  } else if (service_high_priority_possible_ && control.nice < base_nice_) {
    // The cap keeps the load at least one step better than normal, but it may leave no room below
    // the control thread. With a base of 0 and control at -1 the load is capped at -1, which is
    // not below control, so the next line rules the nice level out.
    load_nice = std::min(control.nice + kHighPriorityGap, base_nice_ - 1);
    nice_below_control = load_nice > control.nice;
  }
  if (nice_below_control) {
    if (!threads_fit) {
      // Said once, for realtime, when that was refused for the same reason.
      if (realtime_refusal_ != too_many_threads) high_priority_refusal_ = too_many_threads;
    } else if (AskEach(service, false, load_threads, load_nice, deadline, error)) {
      // A realtime grant of a load thread left over from before would
      // rank it above its fellows: normal scheduling at the nice level.
      for (const int thread : load_threads) {
        if (IsRealtimePolicy(Observe(thread).policy)) system_.SetThreadNormal(thread);
      }
      return;
    } else {
      high_priority_refusal_ = error;
    }
  }
  // Reached when no higher level was possible or the nice requests failed partway; it also undoes
  // those already granted.
  LowerToNormal(load_threads);
}

// Stores what the threads really have, for Keep to compare with. The first load thread represents
// the others, and a difference between them is only flagged. With no load threads a normal level
// at the base is recorded, so later ranking still works.
void LoadSchedulingChoice::Record(int control_thread, const std::vector<int>& load_threads) {
  held_control_ = Observe(control_thread);
  held_load_ = load_threads.empty() ? ThreadScheduling{platform::kNormalPolicy, 0, base_nice_} : Observe(load_threads.front());
  held_load_count_ = load_threads.size();
  held_load_mixed_ = false;
  for (const int thread : load_threads) {
    if (!(Observe(thread) == held_load_)) held_load_mixed_ = true;
  }
}

LoadScheduling LoadSchedulingChoice::Obtain(const std::vector<int>& load_threads) {
  // One deadline covers the connection and all requests together, so a slow service cannot delay
  // start-up once per thread.
  const TimePoint deadline = system_.Now() + kSchedulingDeadline;
  const int control_thread = system_.CurrentThreadId();
  // Must be read before anything below changes the control thread's nice level, since it defines
  // what normal means from here on.
  base_nice_ = system_.NiceOf(control_thread);
  realtime_refusal_.clear();
  high_priority_refusal_.clear();
  // First of all: an inherited runtime limit applies to direct realtime as
  // well, and a thread past it must fall back instead of ending the program.
  system_.FallBackToNormalOnRealtimeOverrun(program_ == ControlProgram::Run ? "tardix-run" : "tardix");

  const platform::RealtimeGrant direct = system_.EnterRealtimeClass();
  refused_to_control_group_ = direct.refused_to_control_group;
  if (direct.levels.time_critical > 0) {
    source_ = Source::Direct;
    levels_ = direct.levels;
    direct_ceiling_ = direct.ceiling > 0 ? direct.ceiling : direct.levels.time_critical;
    ArrangeDirect(control_thread, load_threads);
  } else {
    source_ = Source::Service;
    levels_ = {};
    std::unique_ptr<platform::RealtimeKit> service = system_.ConnectRealtimeKit(deadline);
    platform::RealtimeKitLimits limits;
    const platform::ServiceAnswer reachable = service->ReadLimits(limits);
    if (!reachable.granted) {
      realtime_refusal_ = reachable.error;
      high_priority_refusal_.clear();
      service_realtime_possible_ = false;
      service_high_priority_possible_ = false;
      LowerToNormal(load_threads);
    } else {
      service_max_priority_ = limits.max_realtime_priority;
      min_nice_ = limits.min_nice_level;
      // Only worth asking when the service can go below the base: a program already at the
      // service's minimum would gain nothing.
      service_high_priority_possible_ = min_nice_ < base_nice_;
      const platform::RealtimeLevels within = platform::LevelsWithin(limits.max_realtime_priority);
      const platform::RealtimeRuntime found = system_.CurrentRealtimeRuntime();
      // The limit has to be in place before the first realtime request, as RealtimeKit refuses a
      // process without a suitable one. If the service allows 200000 and the program already has a
      // hard limit of 100000, the pair becomes 75000 and 100000.
      RealtimeRuntimeLimit runtime = RuntimeLimitWithin(limits.rttime_usec_max);
      // A lower limit the program was started with stays: the hard limit
      // could not be raised again anyway.
      if (found.hard_us > 0 && found.hard_us < runtime.hard_us) runtime = RuntimeLimitWithin(found.hard_us);
      if (within.time_critical == 0) {
        realtime_refusal_ =
            "RealtimeKit grants realtime only up to priority " + std::to_string(limits.max_realtime_priority);
      } else if (runtime.hard_us == 0) {
        realtime_refusal_ = "RealtimeKit allows no realtime runtime";
      } else if (!system_.LimitRealtimeRuntime(runtime.soft_us, runtime.hard_us)) {
        realtime_refusal_ = "the realtime runtime limit could not be set";
      } else {
        levels_ = within;
        service_realtime_possible_ = true;
      }
      // Also called when realtime was ruled out above, because a high nice level may still be
      // granted.
      ArrangeThroughService(*service, control_thread, load_threads, deadline);
    }
  }
  // A last check on the levels in effect, whichever way they came about: if the load could outrank
  // the control thread or is uneven, it goes back to normal.
  if (!InvariantHolds(control_thread, load_threads)) LowerToNormal(load_threads);
  Record(control_thread, load_threads);
  // The result of this first attempt becomes the target. Keep does not change it, so a level lost
  // later is tried for again at each later call.
  target_control_ = held_control_;
  target_load_ = held_load_;
  // The load threads' own first act must leave the levels given here alone.
  system_.UseLevelsGrantedElsewhere(IsRealtimePolicy(held_load_.policy) ? levels_ : platform::RealtimeLevels{});
  return Describe(false, false);
}

// When the levels are unchanged and up to the target, this only reads them and never contacts the
// service. Otherwise it repeats the arrangement with the source, limits and base level that Obtain
// settled on.
LoadScheduling LoadSchedulingChoice::Keep(const std::vector<int>& load_threads) {
  const TimePoint deadline = system_.Now() + kSchedulingDeadline;
  const int control_thread = system_.CurrentThreadId();
  bool lost = !(Observe(control_thread) == held_control_) || load_threads.size() != held_load_count_;
  for (const int thread : load_threads) lost = lost || !(Observe(thread) == held_load_);
  // A level taken earlier and refused then (the service refuses for a
  // while after its watchdog acted) is asked for again.
  const bool short_of_target = Rank(held_control_) < Rank(target_control_) || Rank(held_load_) < Rank(target_load_);
  if ((!lost && !short_of_target) || source_ == Source::None) return Describe(true, false);

  const ThreadScheduling control_before = held_control_;
  const ThreadScheduling load_before = held_load_;
  realtime_refusal_.clear();
  high_priority_refusal_.clear();
  if (source_ == Source::Direct) {
    ArrangeDirect(control_thread, load_threads);
  } else if (service_realtime_possible_ || service_high_priority_possible_) {
    std::unique_ptr<platform::RealtimeKit> service = system_.ConnectRealtimeKit(deadline);
    ArrangeThroughService(*service, control_thread, load_threads, deadline);
  } else {
    LowerToNormal(load_threads);
  }
  if (!InvariantHolds(control_thread, load_threads)) LowerToNormal(load_threads);
  Record(control_thread, load_threads);
  system_.UseLevelsGrantedElsewhere(IsRealtimePolicy(held_load_.policy) ? levels_ : platform::RealtimeLevels{});
  // Compared with the levels held before this call, not with the target: a retry that is refused
  // again is not reported as a new loss. Uneven load threads count as weaker in any case.
  const bool weaker = Rank(held_control_) < Rank(control_before) || Rank(held_load_) < Rank(load_before) ||
                      held_load_mixed_;
  return Describe(true, weaker);
}

// Judged by the load alone: if only the control thread was raised, the answer is still Normal.
LoadSchedulingChoice::Kind LoadSchedulingChoice::Granted() const {
  if (IsRealtimePolicy(held_load_.policy)) {
    return source_ == Source::Direct ? Kind::DirectRealtime : Kind::ServiceRealtime;
  }
  if (held_load_.nice < base_nice_) return Kind::HighPriority;
  return Kind::Normal;
}

}  // namespace tardix
