// The load generator: one load thread per processor the process may use,
// each bound to its processor and running the load cycle with the shared
// slow-down factor. To the rest of the program it is one object with the
// operations create paused, start, stop, set factor and shut down.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/priority_inheriting_mutex.h"
#include "throttle/duty_table.h"
#include "platform/suspendable_thread.h"

namespace tardix {

// TKillThread: the load generator. Despite the name it is not one thread but
// a generator of several load threads, one per processor; the name is kept
// from the program's first design, when there was one.
class TKillThread {
 public:
  // Creates the load threads paused, one per processor in `processors`
  // (default: every processor the process may use). None of them runs
  // before the first Start. A thread the system refuses is left out; with
  // none at all, Start and Stop change only the suspended mark. `sender`
  // (default: the system's) delivers the threads' suspend requests and must
  // outlive the generator.
  TKillThread();
  explicit TKillThread(const std::vector<int>& processors, platform::SuspendRequestSender* sender = nullptr);

  // Shuts down if that has not happened, then reclaims the threads: a
  // discarded (stopped) generator is resumed with the terminate request set,
  // so its threads finish their cycle and can be joined. Finishes from any
  // state. The program itself never destroys its generator; it ends the
  // process right after ShutDown.
  ~TKillThread();

  TKillThread(const TKillThread&) = delete;
  TKillThread& operator=(const TKillThread&) = delete;

  // The slow-down factor the load threads run at, 0 .. 98; 0 until the
  // first SetFactor. Any thread may read it.
  int32_t Factor() const { return factor_.load(std::memory_order_relaxed); }

  // The one way the factor changes, from any thread and in any state.
  // Callers: the GUI thread (the track bar's TrackBar1Change, which a
  // global shortcut outside a launch also runs; LaunchClick, before its
  // waiter runs; a shortcut during a launch, through the launch gate), a
  // launch's waiter thread (through the gate: the factor from before the
  // launch, put back right after its Stop), tardix-run's main (the factor
  // of -f), its calibrated load (PrepareCalibratedLoad, run/calibrated_load.cpp,
  // where every factor means the one duty chosen) and the
  // calibration's LoadMachine (speed_calibration/load_machine.cpp), which
  // runs the load it measures. Safe without a lock, and no
  // caller ever waits here: the factor is one atomic word, and each load
  // thread reads it once at the start of every cycle, so a factor written
  // while the load runs (after a refused Stop, too) takes effect at each
  // thread's next cycle, never in the middle of one. The writers' order is
  // kept outside: the GUI thread's writes follow its event order, the
  // window takes no input during a launch, and the launch gate's lock puts
  // the waiter's write after every shortcut's and refuses those that come
  // later. Does nothing once shut down has begun, as Start and Stop: the
  // factor of a closing program no longer matters.
  void SetFactor(int32_t factor);

  // Calibrated mode. With `duties`, each load thread runs the calibrated
  // cycle from its next cycle on: on a grid of absolute deadlines it
  // computes duties[factor] of each period and pauses for the rest. With
  // none, the factor's own cycle again. The factor stays the one control
  // (SetFactor); this only changes what a factor means to the load. Any
  // thread, in any state; does nothing once shut down has begun.
  void UseCalibratedDuties(std::optional<DutyTable> duties);
  bool CalibratedMode() const;
  // The table in use in calibrated mode, none outside it: what a caller
  // that switches the mode for a while (a calibration) puts back. Any
  // thread.
  std::optional<DutyTable> CalibratedDuties() const;

  // Runs the load threads: the first Start begins their bodies, a later one
  // lets them continue exactly where the last Stop halted them. The
  // suspended mark clears only when the threads' suspend count has just
  // dropped from 1 to 0. Does nothing on a running generator and once shut
  // down has begun. Resuming needs no signal, so it cannot be refused.
  void Start();

  // Halts every load thread at once, wherever it is in its cycle, and sets
  // the suspended mark; the threads use no processor time until the next
  // Start. Returns once every thread is halted, with true. When one could
  // not be halted within the limit in platform/suspendable_thread.h (its
  // signal refused or lost every time), the halted ones are let go again,
  // the generator stays running (Suspended() false) and Stop returns false.
  // Does nothing, and returns true, on a stopped generator and once shut
  // down has begun.
  bool Stop();

  // Running (started and not marked suspended): asks every thread to end and
  // waits until each has finished its current cycle. Otherwise (never
  // started, or stopped): nothing is asked and nothing waited for; the
  // threads never run again. Later Start and Stop calls do nothing. Called
  // by the GUI thread; safe against a Start or Stop racing it on another.
  void ShutDown();

  // Whether the load threads are halted (or never started). Read without
  // the lock, so that the GUI thread never waits behind a launch waiter's
  // Stop, which can hold the lock for the whole suspend limit: during a Stop
  // it says false until every thread is halted, during a Start true until
  // they run again.
  bool Suspended() const { return suspended_.load(); }
  bool ShutDownBegun() const { return shut_down_.load(); }
  std::size_t ThreadCount() const { return threads_.size(); }

  // Observations for tests and the bench. In calibrated mode each period
  // counts as a cycle.
  uint64_t CyclesCompleted() const;
  int64_t ProcessorTimeNs() const;
  std::vector<int> KernelThreadIds() const;
  uint64_t SuspendResends() const;

 private:
  struct LoadThread;
  struct CalibratedPeriods;
  static void Body(void* load_thread);
  // Calibrated pauses staggered across the threads (each thread's grid
  // shifted by period / count) rather than taken at the same moment.
  static constexpr bool kStaggeredCalibratedPauses = false;
  static int64_t CalibratedPhaseNs(std::size_t index, std::size_t count);
  // The duty of `factor` (held to 0 .. 98) in calibrated mode.
  double DutyOfFactor(int32_t factor) const;

  // Serialises the control operations; the bodies never take it. The
  // launch waiter, at normal priority, takes it too: while the GUI thread
  // waits for it, the waiter runs at the GUI's level instead of behind the
  // realtime load.
  mutable platform::PriorityInheritingMutex mutex_;
  // The marks: written only under mutex_, read anywhere.
  std::atomic<bool> suspended_{true};
  std::atomic<bool> shut_down_{false};
  // Written by SetFactor alone; read by the load threads every cycle.
  std::atomic<int32_t> factor_{0};
  // The calibrated mode: one atomic a factor and the mode's mark, written
  // by UseCalibratedDuties (one writer at a time, under duties_writer_,
  // which the load threads never take) and read by the load threads once
  // a period.
  std::array<std::atomic<double>, kMaximumFactor + 1> duties_;
  std::atomic<bool> calibrated_{false};
  mutable platform::PriorityInheritingMutex duties_writer_;
  std::vector<std::unique_ptr<LoadThread>> threads_;
};

}  // namespace tardix
