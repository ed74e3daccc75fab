// Tests of TCPUID's identification: registers, signature fields, vendor,
// flags, time-stamp snapshot and description, on simulated processors.
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "cpu_id/cpu_id.h"
#include "tests/support/simulated_cpu_id_sources.h"

namespace tardix {
namespace {

// Each test fills in a SimulatedCpuIdSources first and only then constructs TCPUID from it,
// comparing the accessors with values worked out by hand. The simulated machine also counts the
// calls made to it, so the tests can show which sources were left alone as well as what was
// reported. Without CPUID the alignment-check answer alone decides the description. With CPUID,
// leaf 0 gives the vendor, and leaf 1 gives the signature, the raw registers and the flags. The
// time-stamp flag in turn decides whether the counter is read at all.
constexpr uint32_t kFpu = 1u << 0;
constexpr uint32_t kTimeStamp = 1u << 4;
constexpr uint32_t kApic = 1u << 9;

// A processor whose registers are all set, to show that a machine without
// CPUID reads none of them.
SimulatedCpuIdSources WithoutCpuid(bool alignment_check_changeable) {
  // Register contents are deliberately non-zero: signature 0x523, the other three registers all
  // ones. A value that leaked through would differ from the zeros expected below.
  SimulatedCpuIdSources machine;
  machine.cpuid_present = false;
  machine.alignment_check_changeable = alignment_check_changeable;
  machine.leaf0 = VendorLeaf("GenuineIntel");
  machine.leaf1 = {SignatureEax(0, 5, 2, 3), 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  // A running clock, so that a speed measured in spite of the missing CPUID would not come out as
  // 0.0.
  machine.time_stamp_hz = 100'000'000;
  return machine;
}

// Holds what both processors without CPUID have in common. The description is left to the callers
// because it differs between them. The vendor is a fixed text here, unlike the empty string that a
// processor with CPUID and zero vendor bytes gives.
void ExpectNothingIdentified(const TCPUID& cpu) {
  EXPECT_FALSE(cpu.HasCPUID());
  EXPECT_EQ(cpu.ProcessorVendor(), "Unknown Vendor");
  EXPECT_EQ(cpu.CPUID1(), 0);
  EXPECT_EQ(cpu.CPUID2(), 0);
  EXPECT_EQ(cpu.CPUID3(), 0);
  EXPECT_EQ(cpu.CPUID4(), 0);
  EXPECT_EQ(cpu.ProcessorType(), 0);
  EXPECT_EQ(cpu.ProcessorFamily(), 0);
  EXPECT_EQ(cpu.ProcessorModel(), 0);
  EXPECT_EQ(cpu.ProcessorStepping(), 0);
  EXPECT_FALSE(cpu.HasFPU());
  EXPECT_FALSE(cpu.HasTimeStamp());
  EXPECT_FALSE(cpu.HasAPIC());
  EXPECT_EQ(cpu.TimeStampHiHi(), 0);
  EXPECT_EQ(cpu.TimeStampHiLo(), 0);
  EXPECT_EQ(cpu.TimeStampLoHi(), 0);
  EXPECT_EQ(cpu.TimeStampLoLo(), 0);
  EXPECT_EQ(cpu.VCLVersion(), "1.02");
  EXPECT_EQ(cpu.About(), "");
}

TEST(CpuIdTCPUIDWithoutCpuid, FixedAlignmentCheckIsA386AndNothingElseIsRead) {
  SimulatedCpuIdSources machine = WithoutCpuid(false);
  const TCPUID cpu(machine);
  ExpectNothingIdentified(cpu);
  EXPECT_EQ(cpu.ProcessorDescription(), "80386 Processor");
  EXPECT_EQ(cpu.ProcessorSpeed(), 0.0);
  // Zero calls prove that the values above are defaults, not registers that were read and then
  // discarded.
  EXPECT_EQ(machine.cpuid_calls, 0);
  EXPECT_EQ(machine.time_stamp_reads, 0);
}

TEST(CpuIdTCPUIDWithoutCpuid, ChangeableAlignmentCheckIsA486) {
  SimulatedCpuIdSources machine = WithoutCpuid(true);
  const TCPUID cpu(machine);
  ExpectNothingIdentified(cpu);
  EXPECT_EQ(cpu.ProcessorDescription(), "80486 Processor");
  // The answer is asked for once, however many accessors have been called by now.
  EXPECT_EQ(machine.alignment_check_tests, 1);
}

TEST(CpuIdTCPUIDWithCpuid, PublishesRegistersFieldsVendorAndFlags) {
  SimulatedCpuIdSources machine;
  machine.leaf0 = VendorLeaf("GenuineIntel");
  // The signature packs type, family, model and stepping as 0 << 12 | 6 << 8 | 3 << 4 | 4 = 0x634.
  // Bit 15 of EDX belongs to none of the three flags, so CPUID4 must publish the whole register,
  // 0x8201, and not just the bits that are decoded.
  machine.leaf1 = {SignatureEax(0, 6, 3, 4), 0x00010800, 0x00000001, kFpu | kApic | (1u << 15)};
  const TCPUID cpu(machine);

  EXPECT_TRUE(cpu.HasCPUID());
  // CPUID1 to CPUID4 are EAX, EBX, ECX and EDX of leaf 1, in that order.
  EXPECT_EQ(cpu.CPUID1(), 0x634);
  EXPECT_EQ(cpu.CPUID2(), 0x00010800);
  EXPECT_EQ(cpu.CPUID3(), 1);
  EXPECT_EQ(cpu.CPUID4(), static_cast<int32_t>(kFpu | kApic | (1u << 15)));
  EXPECT_EQ(cpu.ProcessorType(), 0);
  EXPECT_EQ(cpu.ProcessorFamily(), 6);
  EXPECT_EQ(cpu.ProcessorModel(), 3);
  EXPECT_EQ(cpu.ProcessorStepping(), 4);
  EXPECT_EQ(cpu.ProcessorVendor(), "GenuineIntel");
  EXPECT_EQ(cpu.ProcessorDescription(), "Intel Pentium II");
  EXPECT_TRUE(cpu.HasFPU());
  EXPECT_FALSE(cpu.HasTimeStamp());
  EXPECT_TRUE(cpu.HasAPIC());
  EXPECT_EQ(cpu.VCLVersion(), "1.02");
  EXPECT_EQ(cpu.About(), "");
  // A processor with CPUID needs no alignment-check test.
  EXPECT_EQ(machine.alignment_check_tests, 0);
}

TEST(CpuIdTCPUIDWithCpuid, DescriptionIgnoresTheVendor) {
  SimulatedCpuIdSources machine;
  machine.leaf0 = VendorLeaf("AuthenticAMD");
  // Type 1, family 5, model 2: the type adds "Overdrive" and the model adds "75-200 Mhz", with
  // "Intel" in front even for this vendor.
  machine.leaf1.eax = SignatureEax(1, 5, 2, 0);
  const TCPUID cpu(machine);
  EXPECT_EQ(cpu.ProcessorVendor(), "AuthenticAMD");
  EXPECT_EQ(cpu.ProcessorDescription(), "Intel Pentium Overdrive 75-200 Mhz");
}

TEST(CpuIdTCPUIDWithCpuid, VendorEndsAtAZeroByte) {
  SimulatedCpuIdSources machine;
  machine.leaf0 = VendorLeaf("Cyrix");  // "Cyrix" then seven zero bytes
  // The vendor bytes run EBX, EDX, ECX, lowest byte first. "Cyri" fills EBX and "x" is the lowest
  // byte of EDX, so the text ends at byte 5, while this 'K' lands in byte 7.
  machine.leaf0.edx |= 0x4B000000;      // a byte after the zero is ignored
  EXPECT_EQ(TCPUID(machine).ProcessorVendor(), "Cyrix");

  // CPUID is still present, so twelve zero bytes give an empty vendor and not "Unknown Vendor".
  machine.leaf0 = {};
  EXPECT_EQ(TCPUID(machine).ProcessorVendor(), "");
}

TEST(CpuIdTCPUIDWithCpuid, Bit31OfEdxReadsNegative) {
  SimulatedCpuIdSources machine;
  machine.leaf1.edx = 0x80000001;
  const TCPUID cpu(machine);
  // Read as a signed 32-bit number, 0x80000001 is -2^31 + 1. The sign does not disturb the flag
  // test on bit 0.
  EXPECT_EQ(cpu.CPUID4(), -2147483647);
  EXPECT_LT(cpu.CPUID4(), 0);
  EXPECT_TRUE(cpu.HasFPU());
}

struct FlagCase {
  const char* name;
  uint32_t edx;
  bool fpu;
  bool time_stamp;
  bool apic;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// its raw bytes.
void PrintTo(const FlagCase& row, std::ostream* out) { *out << row.name; }

class FeatureFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FeatureFlags, ComeFromBits0_4And9) {
  SimulatedCpuIdSources machine;
  machine.leaf1.edx = GetParam().edx;
  const TCPUID cpu(machine);
  EXPECT_EQ(cpu.HasFPU(), GetParam().fpu);
  EXPECT_EQ(cpu.HasTimeStamp(), GetParam().time_stamp);
  EXPECT_EQ(cpu.HasAPIC(), GetParam().apic);
}

// Each bit is tried alone, then all the others without the three, so a test of a wrong or
// neighbouring bit fails in some row. The names become part of the test names and must stay unique
// and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    CpuId, FeatureFlags,
    ::testing::Values(FlagCase{"None", 0, false, false, false},
                      FlagCase{"FpuOnly", kFpu, true, false, false},
                      FlagCase{"TimeStampOnly", kTimeStamp, false, true, false},
                      FlagCase{"ApicOnly", kApic, false, false, true},
                      FlagCase{"AllOtherBits", ~(kFpu | kTimeStamp | kApic), false, false, false},
                      FlagCase{"AllBits", 0xFFFFFFFF, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CpuIdTCPUIDTimeStamp, SnapshotSplitsIntoFourWordsHighToLow) {
  SimulatedCpuIdSources machine;
  machine.leaf1.edx = kTimeStamp;
  machine.time_stamp_start = 0x123456789ABCDEF0;
  machine.time_stamp_hz = 0;  // a frozen counter: the snapshot reads the start value
  const TCPUID cpu(machine);
  // Each word is 16 bits, from bits 63-48 down to 15-0. 0x9ABC and 0xDEF0 have their top bit set
  // and must still read as positive numbers.
  EXPECT_EQ(cpu.TimeStampHiHi(), 0x1234);
  EXPECT_EQ(cpu.TimeStampHiLo(), 0x5678);
  EXPECT_EQ(cpu.TimeStampLoHi(), 0x9ABC);
  EXPECT_EQ(cpu.TimeStampLoLo(), 0xDEF0);
}

TEST(CpuIdTCPUIDTimeStamp, WithoutTheFeatureTheCounterIsNeverRead) {
  SimulatedCpuIdSources machine;
  // Both other flags are set and the start value is non-zero, so the zeros below can only come
  // from the counter being skipped.
  machine.leaf1.edx = kFpu | kApic;
  machine.time_stamp_start = 0x123456789ABCDEF0;
  machine.time_stamp_hz = 100'000'000;
  const TCPUID cpu(machine);
  EXPECT_EQ(machine.time_stamp_reads, 0);
  EXPECT_EQ(cpu.TimeStampHiHi(), 0);
  EXPECT_EQ(cpu.TimeStampHiLo(), 0);
  EXPECT_EQ(cpu.TimeStampLoHi(), 0);
  EXPECT_EQ(cpu.TimeStampLoLo(), 0);
}

}  // namespace
}  // namespace tardix
