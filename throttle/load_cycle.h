// One cycle of the load: its plan (how many busy steps, where the second
// pause falls) and the loop that runs it, and the series of cycles a load
// thread runs until asked to end.
#pragma once

#include <cstdint>

#include "throttle/calibration.h"
#include "throttle/load_random.h"

namespace tardix {

inline constexpr int32_t kHighFactorLimit = 95;  // factors above get a surcharge
inline constexpr int32_t kRandomPartRange = 100;
inline constexpr uint32_t kPauseMilliseconds = 2;

struct CyclePlan {
  int32_t factor = 0;      // read once, at the start of the cycle
  int32_t point_count = 0;
  int32_t sleep_step = 0;  // the step of the second pause
  int32_t step_count = 0;  // factor × point_count + 2 busy steps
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
// seen after one of them.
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
