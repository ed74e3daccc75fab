// Tests of KnownClockCpuIdSources: TCPUID built on it measures exactly the
// given clock, at once, and identifies the processor of the sources it
// wraps, whose counters it never reads.
#include <cstdint>

#include <gtest/gtest.h>

#include "cpu_id/cpu_id.h"
#include "cpu_id/known_clock_cpu_id_sources.h"
#include "cpu_id/machine_cpu_id_sources.h"
#include "tests/support/simulated_cpu_id_sources.h"

namespace tardix {
namespace {

constexpr uint32_t kTimeStamp = 1u << 4;
constexpr uint32_t kFpu = 1u << 0;

double Mhz(int64_t hz) { return static_cast<double>(static_cast<long double>(hz) * 1e-6L); }

class KnownClock : public ::testing::TestWithParam<int64_t> {};

TEST_P(KnownClock, IsTheMeasuredClockAndTheWrappedProcessorIsIdentified) {
  SimulatedCpuIdSources machine;
  machine.leaf0 = VendorLeaf("GenuineIntel");
  machine.leaf1.eax = SignatureEax(0, 6, 8, 3);
  machine.leaf1.ebx = 0x01020304;
  machine.leaf1.ecx = 0x00000201;
  machine.leaf1.edx = kTimeStamp | kFpu;
  // The wrapped machine's own clock differs, so that a reading of it shows.
  machine.time_stamp_hz = 3'000'000'000;
  machine.nominal_clock_mhz = 2900;
  KnownClockCpuIdSources known(machine, GetParam());

  const TCPUID cpu(known);

  EXPECT_EQ(cpu.ProcessorSpeed(), Mhz(GetParam()));
  EXPECT_TRUE(cpu.HasCPUID());
  EXPECT_EQ(cpu.ProcessorVendor(), "GenuineIntel");
  EXPECT_EQ(cpu.CPUID1(), static_cast<int32_t>(SignatureEax(0, 6, 8, 3)));
  EXPECT_EQ(cpu.CPUID2(), 0x01020304);
  EXPECT_EQ(cpu.CPUID3(), 0x00000201);
  EXPECT_EQ(cpu.CPUID4(), static_cast<int32_t>(kTimeStamp | kFpu));
  EXPECT_EQ(cpu.ProcessorFamily(), 6);
  EXPECT_EQ(cpu.ProcessorModel(), 8);
  EXPECT_EQ(cpu.ProcessorStepping(), 3);
  EXPECT_TRUE(cpu.HasTimeStamp());
  EXPECT_TRUE(cpu.HasFPU());
  EXPECT_GE(machine.cpuid_calls, 2);
  EXPECT_EQ(machine.time_stamp_reads, 0);
  EXPECT_EQ(machine.performance_counter_reads, 0);
  EXPECT_EQ(machine.tick_count_reads, 0);
}

INSTANTIATE_TEST_SUITE_P(Clocks, KnownClock,
                         ::testing::Values(int64_t{1'000'000}, int64_t{16'000'000}, int64_t{1'000'105'000},
                                           int64_t{2'345'678'901}, int64_t{100'000'000'000}));

TEST(KnownClockSources, PassTheProcessorQuestionsThrough) {
  SimulatedCpuIdSources machine;
  machine.cpuid_present = false;
  machine.alignment_check_changeable = false;
  machine.leaf0 = VendorLeaf("AuthenticAMD");
  machine.nominal_clock_mhz = 1234;
  KnownClockCpuIdSources known(machine, 500'000'000);

  EXPECT_FALSE(known.CpuidPresent());
  EXPECT_FALSE(known.AlignmentCheckChangeable());
  EXPECT_EQ(known.Cpuid(0).ebx, VendorLeaf("AuthenticAMD").ebx);
  EXPECT_EQ(known.NominalClockMhz(), 1234);
  EXPECT_EQ(machine.alignment_check_tests, 1);
  EXPECT_EQ(machine.cpuid_calls, 1);
  EXPECT_EQ(machine.nominal_clock_lookups, 1);
}

TEST(KnownClockSources, CountTheGivenRateOverEverySecond) {
  SimulatedCpuIdSources machine;
  KnownClockCpuIdSources known(machine, 1'500'000'000);
  ASSERT_EQ(known.PerformanceCounterFrequency(), 1000);
  const int64_t first = known.PerformanceCounter();
  const uint64_t start = known.TimeStampCounter();
  const int64_t second = known.PerformanceCounter();
  const uint64_t stop = known.TimeStampCounter();
  EXPECT_EQ(second - first, 1000);
  EXPECT_EQ(stop - start, 1'500'000'000u);
  // The tick count moves by a millisecond at each reading.
  const uint32_t tick = known.TickCount();
  EXPECT_EQ(known.TickCount(), tick + 1);
  EXPECT_EQ(known.TimeStampCounter() - stop, 3'000'000u);  // two milliseconds at 1.5 GHz
}

// On this machine: the processor it reports is this one's, its clock the given one.
TEST(KnownClockSources, OnThisMachineGiveItsProcessorAndTheGivenClock) {
  MachineCpuIdSources machine;
  if (!machine.CpuidPresent()) GTEST_SKIP() << "no CPUID here";
  KnownClockCpuIdSources known(machine, 1'234'560'000);

  const TCPUID cpu(known);

  EXPECT_EQ(cpu.CPUID1(), static_cast<int32_t>(machine.Cpuid(1).eax));
  EXPECT_EQ(cpu.ProcessorVendor(), VendorText(VendorBytesOf(machine.Cpuid(0))));
  ASSERT_TRUE(cpu.HasTimeStamp());  // every x86-64 processor has one
  EXPECT_EQ(cpu.ProcessorSpeed(), Mhz(1'234'560'000));
}

}  // namespace
}  // namespace tardix
