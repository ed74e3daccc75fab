// What the scheduling choice tells the user: the notice, the summary, the
// shortfall for the desktop, and the advice for the full levels.
#include "throttle/load_scheduling.h"

#include "throttle/scheduling_cause.h"

namespace tardix {
namespace {

using platform::IsRealtimePolicy;

}  // namespace

std::string LoadSchedulingChoice::Prefix() const {
  return program_ == ControlProgram::Run ? "tardix-run: " : "tardix: ";
}

std::string LoadSchedulingChoice::LevelText(const ThreadScheduling& level) const {
  if (IsRealtimePolicy(level.policy)) return "realtime priority " + std::to_string(level.priority);
  if (level.nice < base_nice_) return "high priority (nice " + std::to_string(level.nice) + ")";
  return "normal priority";
}

std::string LoadSchedulingChoice::Outcome() const {
  const std::string control = program_ == ControlProgram::Run ? "the control thread" : "the window";
  const std::string started = program_ == ControlProgram::Run
                                  ? "the command starts at the lowest priority (nice 19)"
                                  : "programs from the launch list start at the lowest priority (nice 19)";
  if (held_load_mixed_) return "the load threads run at different levels";
  if (IsRealtimePolicy(held_load_.policy)) {
    return "the load runs at " + LevelText(held_load_) + " below " + control + "'s " +
           std::to_string(held_control_.priority);
  }
  if (held_load_.nice < base_nice_) {
    return "the load runs at " + LevelText(held_load_) + " below " + control + " at " + LevelText(held_control_) +
           " through RealtimeKit and slows other programs less";
  }
  std::string outcome = "the load runs at normal priority and slows other programs less";
  if (Rank(held_control_) > Rank(held_load_)) outcome += ", " + control + " at " + LevelText(held_control_);
  return outcome + ", and " + started;
}

// The one place that says how to grant realtime: the line for
// /etc/security/limits.conf that reaches the full levels for this user
// (pam_limits reads it at the next login), and for tardix-run the file
// capability too.
std::string LoadSchedulingChoice::Advice() const {
  // Neither a capability nor a limit helps a control group the kernel
  // gives no realtime runtime; it is the system's to give.
  if (refused_to_control_group_) {
    return "give its control group realtime runtime (cpu.rt_runtime_us, see " +
           std::string(program_ == ControlProgram::Run ? "tardix-run(1)" : "tardix(1)") + ")";
  }
  const std::string line = "add the line \"" + system_.UserName() + " - rtprio " +
                           std::to_string(platform::kFullRealtime.time_critical) +
                           "\" to /etc/security/limits.conf and log in again";
  if (program_ == ControlProgram::Run) {
    return "run sudo setcap cap_sys_nice+ep " + system_.ProgramPath() + ", or " + line + " (see tardix-run(1))";
  }
  // The window drops every capability at start, so setcap cannot help it.
  return line;
}

LoadScheduling LoadSchedulingChoice::Describe(bool from_keep, bool weaker_than_before) const {
  LoadScheduling result;
  result.launch_at_lowest_priority = !held_load_mixed_ && IsNormal(held_load_);
  const std::string source = source_ == Source::Direct ? " (directly)"
                             : Granted() == Kind::Normal ? ""
                                                         : " (through RealtimeKit)";
  result.summary = "scheduling: the control thread at " + LevelText(held_control_) + ", " +
                   std::to_string(held_load_count_) + " load threads at " +
                   (held_load_mixed_ ? "different levels" : LevelText(held_load_)) + source +
                   (result.launch_at_lowest_priority
                        ? (program_ == ControlProgram::Run ? ", the command at nice 19" : ", launches at nice 19")
                        : "");

  // One cause text for one service answer, in both programs.
  std::string reasons;
  const auto add = [&](const std::string& reason) {
    if (reason.empty()) return;
    if (!reasons.empty()) reasons += "; ";
    reasons += reason;
  };
  if (refused_to_control_group_) add("the kernel gives this process's control group no realtime runtime");
  if (!realtime_refusal_.empty()) add(SchedulingCause(realtime_refusal_));
  if (!high_priority_refusal_.empty()) add("high priority: " + SchedulingCause(high_priority_refusal_));

  const bool full_realtime = IsRealtimePolicy(held_load_.policy) && !held_load_mixed_;
  if (from_keep) {
    if (!weaker_than_before) return result;
    const std::string taken = source_ == Source::Direct
                                  ? "a thread lost its realtime scheduling and could not get it back"
                                  : "RealtimeKit took realtime scheduling back and refused it again";
    result.notice = Prefix() + taken + (reasons.empty() ? "" : " (" + reasons + ")") + ", so " + Outcome() +
                    (full_realtime ? "" : " until a later Start gets it back");
    return result;
  }
  if (full_realtime && source_ == Source::Direct) {
    if (levels_.time_critical == platform::kFullRealtime.time_critical) return result;
    result.notice = Prefix() + "realtime scheduling granted only up to priority " + std::to_string(direct_ceiling_) +
                    "; " + Outcome() + " (for the full levels, " + Advice() + ")";
    return result;
  }
  if (full_realtime) {
    result.notice = Prefix() + "realtime scheduling granted by RealtimeKit up to priority " +
                    std::to_string(service_max_priority_) + ": " + Outcome() + " (for the full levels, " + Advice() +
                    ")";
    return result;
  }
  // Less than realtime for the load: the same text goes to the desktop.
  const std::string refused = "realtime scheduling refused" + (reasons.empty() ? "" : " (" + reasons + ")") +
                              ", so " + Outcome() + "; for realtime priority, " + Advice();
  result.notice = Prefix() + refused;
  result.shortfall = refused;
  return result;
}
}  // namespace tardix
