// TCPUID's clock steps: the one-second measurement of the time-stamp counter
// against the performance counter, the nominal clock lookup, the measurement
// against the millisecond tick count, and the choice among them.
//
// Arithmetic is done in long double (the x87 80-bit format on x86) and
// rounded to double once, where a result is stored; 1e-6L is the extended
// value nearest to 10^-6. This is deliberate. The program has always done
// this arithmetic with the x87's 64-bit significand, and the speeds are
// shown with two decimals rounded half away from zero: a product rounded to
// double at each step can differ in its last bit, and on a half that flips
// the shown hundredth (a 1,000,105,000 Hz clock would show 1000.10 instead
// of 1000.11). Extended precision keeps every speed text as it was.
#include <cmath>

#include "cpu_id/cpu_id.h"

namespace tardix {
namespace {

double CyclesToMhz(int64_t cycles_per_second) {
  return static_cast<double>(static_cast<long double>(cycles_per_second) * 1e-6L);
}

// b - a for counter readings taken as unsigned 64-bit numbers, the whole
// difference as a signed 64-bit number (negative when the counter went back).
int64_t Difference(uint64_t a, uint64_t b) { return static_cast<int64_t>(b - a); }

}  // namespace

uint64_t TCPUID::ReadTimeStamp(CpuIdSources& sources) const {
  return HasTimeStamp_ ? sources.TimeStampCounter() : 0;
}

int64_t TCPUID::MeasureCyclesPerSecond(CpuIdSources& sources, uint16_t seconds) {
  const int64_t frequency = sources.PerformanceCounterFrequency();
  if (frequency <= 0) return 0;  // no performance counter
  const int64_t target = seconds * frequency + sources.PerformanceCounter();
  CycleStart = static_cast<int64_t>(ReadTimeStamp(sources));
  CycleStop = 0;
  CycleDelta = 0;
  // Poll without sleeping or yielding: a sleep would let the wake-up latency
  // into the measured interval.
  while (sources.PerformanceCounter() < target) {
  }
  CycleStop = static_cast<int64_t>(ReadTimeStamp(sources));
  CycleDelta = Difference(static_cast<uint64_t>(CycleStart), static_cast<uint64_t>(CycleStop));
  // seconds is always 1 here; the division keeps the step general.
  const auto result = static_cast<int64_t>(std::llrint(static_cast<long double>(CycleDelta) / seconds));
  MeasuredMhz = CyclesToMhz(result);
  return result;
}

int64_t TCPUID::Clock(CpuIdSources& sources) {
  if (ClockHz == 0) ClockHz = MeasureCyclesPerSecond(sources, 1);
  return ClockHz;
}

int64_t TCPUID::LookUpNominalClock(CpuIdSources& sources) {
  const int32_t mhz = sources.NominalClockMhz();
  ClockHz = mhz > 0 ? int64_t{mhz} * 1'000'000 : 0;
  return ClockHz;
}

int64_t TCPUID::MeasureCyclesOverTickSecond(CpuIdSources& sources) const {
  // Counts from the first step of the tick count to 1000 ms after the
  // reading before it: a little under one second, short by one tick step.
  const uint32_t t0 = sources.TickCount();
  while (sources.TickCount() == t0) {
  }
  const uint64_t first = sources.TimeStampCounter();
  // The elapsed time is the difference of the counts modulo 2^32, which
  // stays right when the count wraps or crosses 2^31 during the second.
  while (static_cast<uint32_t>(sources.TickCount() - t0) < 1000u) {
  }
  const uint64_t second = sources.TimeStampCounter();
  return Difference(first, second);
}

void TCPUID::ChooseClock(CpuIdSources& sources) {
  if (ClockHz == 0) LookUpNominalClock(sources);
  if (ClockHz == 0 && HasTimeStamp_) ClockHz = MeasureCyclesOverTickSecond(sources);
  // MeasuredMhz, where above 0, is ClockHz converted the same way.
  ProcessorSpeed_ = MeasuredMhz > 0.0 ? MeasuredMhz : CyclesToMhz(ClockHz);
}

}  // namespace tardix
