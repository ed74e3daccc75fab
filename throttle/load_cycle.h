// One cycle of the load: its plan (how many busy steps, where the second
// pause falls) and the loop that runs it, and the series of cycles a load
// thread runs until asked to end.
#pragma once

#include <cstdint>

#include "throttle/calibration.h"
#include "throttle/load_random.h"

namespace tardix {

// Factors above 95 get a surcharge of (100 - factor) × 1000 steps a point:
// 4000 at 96, 3000 at 97, 2000 at 98. It is deliberate, and it is why 96
// slows the machine more than 97 or 98 (about 5.18, 5.14 and 5.10 million
// steps a cycle at the reference rate). It is how the load has always
// behaved at the top of the track bar, and stored launch lists carry
// factors chosen against that curve, so it is kept rather than smoothed.
inline constexpr int32_t kHighFactorLimit = 95;
inline constexpr int32_t kSurchargeBase = 100;
inline constexpr int32_t kSurchargeStepsPerPoint = 1000;
// Each point gets a random 0 .. 99 extra steps and the second pause a random
// place, so that the load's rhythm changes from cycle to cycle instead of
// beating in step with a periodic task of another program.
inline constexpr int32_t kRandomPartRange = 100;
// Two pauses of 2 ms a cycle, whatever the factor: the time the load leaves
// to other programs comes mainly from them, and at factor 0 they are all a
// running generator does.
inline constexpr uint32_t kPauseMilliseconds = 2;

// One cycle's numbers; the fields are the thread body's PointCount,
// SleepStep and StepCount of the first design.
struct CyclePlan {
  int32_t factor = 0;       // read once, at the start of the cycle
  int32_t point_count = 0;  // BaseCount + surcharge + random part: steps a factor point
  int32_t sleep_step = 0;   // the step of the second pause
  int32_t step_count = 0;   // factor × point_count + 2 busy steps
};

// Plans a cycle: the surcharge above kHighFactorLimit, then the two draws in
// this order: the random part of a point, then the step of the second
// pause. The products are formed in 64 bits and a step count past the 32-bit
// range is held at its largest value; at the program's counter rate every
// factor from 0 to 98 fits (98 points of 421,147 steps).
CyclePlan PlanCycle(int32_t base_count, int32_t factor, LoadRandom& random);

// Runs the busy steps of `plan`, calling pause(step) at step 1 and at
// plan.sleep_step (once when they coincide). Every step really executes: the
// empty asm hides the step index from the optimiser, so the loop can be
// neither shortened nor removed.
template <class Pause>
void RunCycle(const CyclePlan& plan, Pause&& pause) {
  for (int32_t step = 0; step < plan.step_count; ++step) {
    if (step == 1 || step == plan.sleep_step) pause(step);
    asm volatile("" : "+r"(step));
  }
}

// The body of a load thread, over what it needs from its surroundings:
//   int64_t Frequency()               the performance counter's rate
//   uint32_t Seed()                   milliseconds since UTC midnight
//   int32_t Factor()                  the current factor (indivisible read)
//   void Pause()                      the 2 ms pause
//   void CycleDone(const CyclePlan&)  after each cycle
//   bool TerminateRequested()         read between cycles only
// The calibration runs once; then cycles run until the terminate request is
// seen after one of them. The generator is re-seeded from the clock at the
// start of every cycle, as the load has always been: no random state
// carries from one cycle to the next, and two cycles that begin in the same
// millisecond draw the same numbers, which is harmless.
template <class Environment>
void RunLoadCycles(Environment& environment) {
  const int32_t base_count = CalibrateBaseCount(environment.Frequency());
  LoadRandom random;
  do {
    random.Seed(environment.Seed());
    const CyclePlan plan = PlanCycle(base_count, environment.Factor(), random);
    RunCycle(plan, [&environment](int32_t) { environment.Pause(); });
    environment.CycleDone(plan);
  } while (!environment.TerminateRequested());
}

}  // namespace tardix
