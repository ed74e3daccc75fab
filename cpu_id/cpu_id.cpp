// TCPUID's constructor and the identification steps; the clock steps are in
// cpu_id_clock.cpp.
#include "cpu_id/cpu_id.h"

#include "cpu_id/machine_cpu_id_sources.h"
#include "cpu_id/processor_description.h"

namespace tardix {

TCPUID::TCPUID() {
  MachineCpuIdSources machine;
  Construct(machine);
}

TCPUID::TCPUID(CpuIdSources& sources) { Construct(sources); }

void TCPUID::Construct(CpuIdSources& sources) {
  ProcessorVendor_ = "Unknown Vendor";
  VCLVersion_ = "1.02";
  HasCPUID_ = Identify(sources);
  // The alignment-check test tells a 386 from a 486; only a processor
  // without CPUID needs it.
  const bool alignment_check_changeable = !HasCPUID_ && sources.AlignmentCheckChangeable();
  ProcessorDescription_ = DescribeProcessor(HasCPUID_, alignment_check_changeable, ProcessorFamily_,
                                            ProcessorModel_, ProcessorType_);
  if (HasCPUID_) {
    ReadFeatureFlags();
    if (HasTimeStamp_) {
      TakeTimeStampSnapshot(sources);
      Clock(sources);
    }
  }
  ChooseClock(sources);
}

bool TCPUID::Identify(CpuIdSources& sources) {
  if (!sources.CpuidPresent()) return false;

  // Leaf 1 first, then leaf 0; the highest leaf leaf 0 reports is not
  // needed, every processor with CPUID has leaf 1.
  const CpuidRegisters leaf1 = sources.Cpuid(1);
  CPUID1_ = static_cast<int32_t>(leaf1.eax);
  CPUID2_ = static_cast<int32_t>(leaf1.ebx);
  CPUID3_ = static_cast<int32_t>(leaf1.ecx);
  CPUID4_ = static_cast<int32_t>(leaf1.edx);
  const ProcessorSignature signature = DecodeSignature(leaf1.eax);
  ProcessorType_ = signature.type;
  ProcessorFamily_ = signature.family;
  ProcessorModel_ = signature.model;
  ProcessorStepping_ = signature.stepping;

  VendorChars = VendorBytesOf(sources.Cpuid(0));
  ProcessorVendor_ = VendorText(VendorChars);
  return true;
}

void TCPUID::ReadFeatureFlags() {
  const auto features = static_cast<uint32_t>(CPUID4_);
  HasFPU_ = (features & kFeatureFpu) != 0;
  HasTimeStamp_ = (features & kFeatureTimeStampCounter) != 0;
  HasAPIC_ = (features & kFeatureApic) != 0;
}

void TCPUID::TakeTimeStampSnapshot(CpuIdSources& sources) {
  const uint64_t stamp = sources.TimeStampCounter();
  TimeStampHiHi_ = static_cast<uint16_t>(stamp >> 48);
  TimeStampHiLo_ = static_cast<uint16_t>(stamp >> 32);
  TimeStampLoHi_ = static_cast<uint16_t>(stamp >> 16);
  TimeStampLoLo_ = static_cast<uint16_t>(stamp);
}

}  // namespace tardix
