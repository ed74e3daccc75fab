// Tests of TCPUID's clock: the one-second measurement, the nominal clock
// lookup, the tick-count measurement and the choice among them, on
// simulated machines whose clocks run on virtual time.
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "cpu_id/cpu_id.h"
#include "tests/support/simulated_cpu_id_sources.h"

namespace tardix {
namespace {

constexpr uint32_t kTimeStamp = 1u << 4;

struct ClockCase {
  const char* name;
  bool time_stamp_counter;
  int64_t performance_counter_frequency;  // 0 = none
  int32_t nominal_clock_mhz;
  int64_t time_stamp_hz;
  uint32_t tick_start;
  uint32_t tick_step_ms;
  double expected_speed;
  double tolerance;           // 0 = exactly
  bool expect_lookup;         // the nominal clock is consulted
  bool expect_tick_measure;   // the tick count is read
};

void PrintTo(const ClockCase& row, std::ostream* out) { *out << row.name; }

class ClockChoice : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockChoice, GivesTheSpeedOfTheFirstSourceThatKnowsIt) {
  const ClockCase& c = GetParam();
  SimulatedCpuIdSources machine;
  machine.leaf1.edx = c.time_stamp_counter ? kTimeStamp : 0;
  machine.performance_counter_frequency = c.performance_counter_frequency;
  machine.nominal_clock_mhz = c.nominal_clock_mhz;
  machine.time_stamp_start = 1'000'000'000'000;
  machine.time_stamp_hz = c.time_stamp_hz;
  machine.tick_start = c.tick_start;
  machine.tick_step_ms = c.tick_step_ms;

  const TCPUID cpu(machine);

  if (c.tolerance == 0.0) {
    EXPECT_EQ(cpu.ProcessorSpeed(), c.expected_speed);
  } else {
    EXPECT_NEAR(cpu.ProcessorSpeed(), c.expected_speed, c.tolerance);
  }
  EXPECT_EQ(machine.nominal_clock_lookups, c.expect_lookup ? 1 : 0);
  EXPECT_EQ(machine.tick_count_reads > 0, c.expect_tick_measure);
  if (!c.time_stamp_counter) {
    EXPECT_EQ(machine.time_stamp_reads, 0);
  }
}

constexpr int64_t kPerformanceCounter = 10'000'000;
constexpr int64_t kNone = 0;

INSTANTIATE_TEST_SUITE_P(
    CpuId, ClockChoice,
    ::testing::Values(
        // Measured over one second of the performance counter; no other source is asked.
        ClockCase{"MeasuredAgainstPerformanceCounter", true, kPerformanceCounter, 3000, 2'095'985'000, 0, 1,
                  2095.985, 1e-3, false, false},
        // A counter that runs backwards gives a negative clock, which is not 0,
        // so no fall-back is asked.
        ClockCase{"TimeStampRunningBackIsNegativeWithoutFallBack", true, kPerformanceCounter, 3000,
                  -2'000'000'000, 0, 1, -2000.0, 1e-3, false, false},
        // No performance counter: the lookup's value, exactly.
        ClockCase{"NoPerformanceCounterTakesLookup", true, kNone, 200, 100'000'000, 0, 1, 200.0, 0.0, true,
                  false},
        ClockCase{"NoTimeStampTakesLookup", false, kPerformanceCounter, 200, 0, 0, 1, 200.0, 0.0, true, false},
        ClockCase{"NoTimeStampNoLookupIsZero", false, kPerformanceCounter, 0, 0, 0, 1, 0.0, 0.0, true, false},
        ClockCase{"NegativeLookupCountsAsNone", false, kPerformanceCounter, -5, 0, 0, 1, 0.0, 0.0, true, false},
        // No performance counter and no lookup: cycles from the first 10 ms
        // tick step to 1000 ms, so 990 ms of a 100 MHz counter.
        ClockCase{"TickCountMeasurement", true, kNone, 0, 100'000'000, 5'000, 10, 99.0, 1e-3, true, true},
        ClockCase{"TickCountWrappingPast2To32", true, kNone, 0, 100'000'000, 0xFFFFFF00u, 10, 99.0, 1e-3,
                  true, true},
        // Crossing 2^31 must not end the second early (as a signed
        // comparison of t0 + 1000 would, giving a speed near 0).
        ClockCase{"TickCountCrossing2To31", true, kNone, 0, 100'000'000, 0x80000000u - 500, 10, 99.0, 1e-3,
                  true, true},
        ClockCase{"TickCountOfOneMillisecond", true, kNone, 0, 100'000'000, 7, 1, 99.9, 1e-3, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct CountCase {
  const char* name;
  int64_t cycles_per_second;
  double expected_mhz;
};

void PrintTo(const CountCase& row, std::ostream* out) { *out << row.name; }

class MeasuredCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(MeasuredCount, BecomesMegahertzWithEveryDigit) {
  // Readings 100 ms of virtual time apart make the measured interval exactly
  // one second, so the count is exactly the counter's rate.
  SimulatedCpuIdSources machine;
  machine.leaf1.edx = kTimeStamp;
  machine.read_step_ns = 100'000'000;
  machine.time_stamp_hz = GetParam().cycles_per_second;
  const TCPUID cpu(machine);
  EXPECT_EQ(cpu.ProcessorSpeed(), GetParam().expected_mhz);
}

INSTANTIATE_TEST_SUITE_P(
    CpuId, MeasuredCount,
    ::testing::Values(
        // A 32-bit count would wrap to 27 MHz.
        CountCase{"PastThirtyTwoBits", 4'321'987'654, 4321.987654},
        // Multiplying by 1e-6 in double precision gives 2095.9850069999998;
        // the extended product rounded once gives the double nearest to the
        // exact quotient.
        CountCase{"RoundedOnceFromExtendedPrecision", 2'095'985'007, 2095.985007},
        CountCase{"RoundedOnceAgain", 2'095'985'023, 2095.985023}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CpuIdClockMeasurement, LastsOneSecondOfThePerformanceCounter) {
  SimulatedCpuIdSources machine;
  machine.leaf1.edx = kTimeStamp;
  machine.time_stamp_hz = 1'000'000'000;
  const TCPUID cpu(machine);
  // The snapshot, the counter's start, one second of polling, the stop.
  EXPECT_NEAR(static_cast<double>(machine.NowNanoseconds()), 1e9, 1e4);
  EXPECT_EQ(machine.time_stamp_reads, 3);
}

TEST(CpuIdClockMeasurement, WithoutTimeStampCounterNothingWaits) {
  SimulatedCpuIdSources machine;
  machine.leaf1.edx = 0;
  machine.time_stamp_hz = 1'000'000'000;
  const TCPUID cpu(machine);
  EXPECT_EQ(cpu.ProcessorSpeed(), 0.0);
  EXPECT_EQ(machine.NowNanoseconds(), 0);
  EXPECT_EQ(machine.performance_counter_reads, 0);
  EXPECT_EQ(machine.tick_count_reads, 0);
  EXPECT_EQ(machine.time_stamp_reads, 0);
}

}  // namespace
}  // namespace tardix
