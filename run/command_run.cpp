// Following the command: see command_run.h.
#include "run/command_run.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/ending_signals.h"
#include "platform/job_signals.h"
#include "platform/process.h"
#include "run/exit_status.h"

namespace tardix::run {
namespace {

using platform::ProcessChange;

double MonotonicSeconds() { return static_cast<double>(platform::MonotonicNanoseconds()) / 1e9; }

class CommandFollower {
 public:
  CommandFollower(int pid, bool own_group, const platform::JobTerminal& terminal, RunLoad& load)
      : pid_(pid), own_group_(own_group), terminal_(terminal), load_(load) {}

  // Hands the terminal's foreground to the command's group when ours has
  // it, so that Ctrl+C, Ctrl+\ and Ctrl+Z reach the command alone.
  void GiveForeground() {
    if (own_group_ && terminal_.InForeground()) handed_ = terminal_.GiveTo(pid_);
  }

  void TakeForegroundBack() {
    if (!handed_) return;
    terminal_.TakeBackFrom(pid_);
    handed_ = false;
  }

  RunEnd Follow() {
    double next_keep = MonotonicSeconds() + kKeepSchedulingSeconds;
    for (;;) {
      // A change may come before the first wait or between two: its
      // SIGCHLD is then pending, and the wait returns at once.
      // Only the latest of several changes counts: a stop already undone
      // by a SIGCONT to the whole group must not stop us again.
      int stop_signal = 0;
      while (const std::optional<ProcessChange> change = platform::NextProcessChange({pid_})) {
        if (change->kind == ProcessChange::Kind::Ended) return Ended(change->ended);
        if (change->kind == ProcessChange::Kind::Stopped) {
          PauseLoad();
          stop_signal = change->stop_signal;
        }
        if (change->kind == ProcessChange::Kind::Continued) {
          ResumeLoad();
          stop_signal = 0;
        }
      }
      if (stop_signal != 0) StopWithCommand(stop_signal);
      const double now = MonotonicSeconds();
      if (now >= next_keep) {
        if (!paused_) load_.KeepScheduling();
        next_keep = now + kKeepSchedulingSeconds;
      }
      const platform::ArrivedSignal arrived = platform::AwaitSignal(next_keep - now);
      if (arrived.number == 0 || platform::IsChildChange(arrived.number)) continue;
      if (platform::IsContinue(arrived.number)) {
        Continued();
        continue;
      }
      if (PassOn(arrived) && !RepeatOfTheLast(arrived)) platform::SignalProcess(pid_, arrived.number);
    }
  }

 private:
  RunEnd Ended(const platform::ExitStatus& status) {
    TakeForegroundBack();
    if (status.ending == platform::ExitStatus::Ending::Killed) return {0, status.value};
    return {CommandStatus(status), 0};
  }

  // The command stopped (Ctrl+Z, or a stop signal from anyone): the load
  // has stopped, and tardix-run stops too, so that its shell sees a
  // stopped job. Its SIGCONT (fg, bg) is then pending, and Continued
  // follows. Where the system will not stop us (nobody could continue
  // us), it would not have stopped the bare command either: the command
  // goes on at once.
  void StopWithCommand(int stop_signal) {
    TakeForegroundBack();
    if (!platform::StopSelf(stop_signal)) Continued();
  }

  void PauseLoad() {
    if (paused_) return;
    load_.Pause();
    paused_ = true;
  }

  // tardix-run was continued: the command continues too, in the foreground
  // when tardix-run was put there (fg), and the load with it.
  void Continued() {
    GiveForeground();
    platform::ContinueJob(pid_, own_group_);
    ResumeLoad();
  }

  void ResumeLoad() {
    if (!paused_) return;
    load_.Resume();
    paused_ = false;
  }

  // Whether the command still needs the signal: each reaches it once.
  bool PassOn(const platform::ArrivedSignal& arrived) const {
    // In our group, the command had what the terminal sent the group.
    if (!own_group_) return !arrived.from_terminal;
    // At a hang-up the kernel sends SIGHUP to the session's leader (a
    // shell, which passes it to its jobs: to us), and once that leader has
    // ended, to the group that had the foreground: the command's. When we
    // lead the session ourselves, that second one comes only after our own
    // end, so we pass the first on.
    if (platform::IsHangUp(arrived.number) && handed_ && !platform::LeadsOwnSession() && terminal_.HungUp()) {
      return false;
    }
    return true;
  }

  // Standard signals do not queue: the same one sent twice in a row to a
  // process arrives once. A sender that signals us and then our group
  // (timeout(1) does) sends it twice here; the command, had it been
  // signalled directly, would have seen it once. So the same signal from
  // the same sender within a moment of the last one passed on counts once.
  bool RepeatOfTheLast(const platform::ArrivedSignal& arrived) {
    const double now = MonotonicSeconds();
    const bool repeat = arrived.number == last_.number && arrived.sender == last_.sender &&
                        arrived.sender != 0 && now - last_time_ < kRepeatSeconds;
    last_ = arrived;
    last_time_ = now;
    return repeat;
  }

  static constexpr double kRepeatSeconds = 0.1;

  const int pid_;
  const bool own_group_;
  const platform::JobTerminal& terminal_;
  RunLoad& load_;
  bool handed_ = false;
  bool paused_ = false;
  platform::ArrivedSignal last_;
  double last_time_ = -1;
};

}  // namespace

bool CommandGetsOwnGroup(const platform::JobTerminal& terminal) {
  return platform::LeadsOwnProcessGroup() || !terminal.InForeground();
}

RunEnd RunHeldCommand(platform::HeldCommand& held, bool own_group, bool lowest_priority,
                      const platform::JobTerminal& terminal, RunLoad& load) {
  const int pid = held.pid;
  const std::string name = held.name;
  CommandFollower follower(pid, own_group, terminal, load);
  // The command must have the foreground before it runs: in a background
  // group, its first read of the terminal would stop it.
  follower.GiveForeground();
  const int error = platform::ReleaseCommand(held, lowest_priority);
  if (error != 0) {
    follower.TakeForegroundBack();
    platform::WaitForProcess({pid});
    std::fprintf(stderr, "%s\n", StartFailureMessage(name, error).c_str());
    return {StartFailureStatus(error), 0};
  }
  load.CommandStarted();
  return follower.Follow();
}

}  // namespace tardix::run
