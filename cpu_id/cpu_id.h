// TCPUID: identifies the processor (CPUID) and measures its clock against the
// time-stamp counter, all in its constructor; afterwards it only answers.
#pragma once

#include <cstdint>
#include <string>

#include "cpu_id/cpu_id_sources.h"
#include "cpu_id/processor_signature.h"

namespace tardix {

// TCPUID: the processor identification component; the main window holds one
// as CPUID1 and reads only ProcessorDescription and ProcessorSpeed. The
// names of the class and of its properties are kept from the program's
// first design (see docs/glossary.md).
class TCPUID {
 public:
  // Identifies this machine's processor and measures its clock: busy-waits
  // about one second on a processor with a time-stamp counter.
  TCPUID();
  // Identifies the processor `sources` describe. `sources` is used only
  // during the constructor and not kept. Never throws on account of the
  // processor.
  explicit TCPUID(CpuIdSources& sources);

  TCPUID(const TCPUID&) = delete;
  TCPUID& operator=(const TCPUID&) = delete;

  // The results; none changes after construction. Read from any thread once
  // the constructor has returned.
  // Never set: always empty. Kept so that the component's properties stay
  // the set they always were.
  const std::string& About() const { return About_; }
  // The component's own version text, always "1.02" (not the program's).
  const std::string& VCLVersion() const { return VCLVersion_; }
  // True when the processor has the CPUID instruction (always on x86-64).
  bool HasCPUID() const { return HasCPUID_; }
  int32_t CPUID1() const { return CPUID1_; }  // EAX of leaf 1: the signature
  int32_t CPUID2() const { return CPUID2_; }  // EBX of leaf 1
  int32_t CPUID3() const { return CPUID3_; }  // ECX of leaf 1
  int32_t CPUID4() const { return CPUID4_; }  // EDX of leaf 1: feature flags
  // The signature's fields, without the extended family and model bits.
  int32_t ProcessorType() const { return ProcessorType_; }          // bits 12-13; 1 = Overdrive
  int32_t ProcessorFamily() const { return ProcessorFamily_; }      // bits 8-11
  int32_t ProcessorModel() const { return ProcessorModel_; }        // bits 4-7
  int32_t ProcessorStepping() const { return ProcessorStepping_; }  // bits 0-3
  // The vendor identification ("GenuineIntel"), "Unknown Vendor" without CPUID.
  const std::string& ProcessorVendor() const { return ProcessorVendor_; }
  // The processor clock in MHz; 0 when no source gave one.
  double ProcessorSpeed() const { return ProcessorSpeed_; }
  // The processor's name as the main window shows it after "CPU to Kill : ",
  // from family, model and type (processor_description.h).
  const std::string& ProcessorDescription() const { return ProcessorDescription_; }
  // The time-stamp counter at construction in 16-bit words, high to low;
  // all 0 without a time-stamp counter.
  uint16_t TimeStampHiHi() const { return TimeStampHiHi_; }
  uint16_t TimeStampHiLo() const { return TimeStampHiLo_; }
  uint16_t TimeStampLoHi() const { return TimeStampLoHi_; }
  uint16_t TimeStampLoLo() const { return TimeStampLoLo_; }
  bool HasFPU() const { return HasFPU_; }              // CPUID4 bit 0: floating-point unit
  bool HasTimeStamp() const { return HasTimeStamp_; }  // CPUID4 bit 4: time-stamp counter (RDTSC)
  bool HasAPIC() const { return HasAPIC_; }            // CPUID4 bit 9: on-chip APIC

 private:
  // Identification (cpu_id.cpp).
  void Construct(CpuIdSources& sources);
  bool Identify(CpuIdSources& sources);
  void ReadFeatureFlags();
  void TakeTimeStampSnapshot(CpuIdSources& sources);

  // Clock (cpu_id_clock.cpp).
  uint64_t ReadTimeStamp(CpuIdSources& sources) const;
  int64_t MeasureCyclesPerSecond(CpuIdSources& sources, uint16_t seconds);
  int64_t Clock(CpuIdSources& sources);
  int64_t LookUpNominalClock(CpuIdSources& sources);
  int64_t MeasureCyclesOverTickSecond(CpuIdSources& sources) const;
  void ChooseClock(CpuIdSources& sources);

  // Fields keep their published names; the trailing underscore only frees
  // the name for the accessor.
  std::string About_;
  std::string VCLVersion_;
  bool HasCPUID_ = false;
  int32_t CPUID1_ = 0;
  int32_t CPUID2_ = 0;
  int32_t CPUID3_ = 0;
  int32_t CPUID4_ = 0;
  int32_t ProcessorType_ = 0;
  int32_t ProcessorFamily_ = 0;
  int32_t ProcessorModel_ = 0;
  int32_t ProcessorStepping_ = 0;
  VendorBytes VendorChars{};   // the twelve vendor bytes of leaf 0, as read
  std::string ProcessorVendor_;
  int64_t ClockHz = 0;         // the clock in cycles per second; 0 = not yet known
  double ProcessorSpeed_ = 0.0;
  double MeasuredMhz = 0.0;    // the one-second measurement's result in MHz
  std::string ProcessorDescription_;
  uint16_t TimeStampHiHi_ = 0;
  uint16_t TimeStampHiLo_ = 0;
  uint16_t TimeStampLoHi_ = 0;
  uint16_t TimeStampLoLo_ = 0;
  bool HasFPU_ = false;
  bool HasTimeStamp_ = false;
  bool HasAPIC_ = false;
  int64_t CycleStart = 0;      // time-stamp counter when the measured second begins
  int64_t CycleStop = 0;       // ... and when it ends
  int64_t CycleDelta = 0;      // CycleStop - CycleStart
};

}  // namespace tardix
