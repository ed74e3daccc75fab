// Decoding of CPUID results: the fields of the processor signature, the
// feature flags TCPUID publishes and the vendor identification.
// Pure functions of register values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cpu_id/cpu_id_sources.h"

namespace tardix {

// The signature in EAX of CPUID leaf 1 (Intel SDM vol. 2A, CPUID, figure
// "Version Information Returned by CPUID in EAX"). The extended family and
// model fields (bits 16-27) are left out on purpose: the description table
// knows only the basic fields.
struct ProcessorSignature {
  int32_t type = 0;      // bits 12-13; 1 marks an Overdrive processor
  int32_t family = 0;    // bits 8-11
  int32_t model = 0;     // bits 4-7
  int32_t stepping = 0;  // bits 0-3
};

ProcessorSignature DecodeSignature(uint32_t leaf1_eax);

// Feature flags in EDX of CPUID leaf 1 (Intel SDM vol. 2A, CPUID, table
// "Feature Information Returned in the EDX Register").
inline constexpr uint32_t kFeatureFpu = 1u << 0;
inline constexpr uint32_t kFeatureTimeStampCounter = 1u << 4;
inline constexpr uint32_t kFeatureApic = 1u << 9;

using VendorBytes = std::array<uint8_t, 12>;

// The twelve vendor identification bytes of CPUID leaf 0: EBX, then EDX,
// then ECX, each least significant byte first ("GenuineIntel").
VendorBytes VendorBytesOf(const CpuidRegisters& leaf0);

// The vendor bytes as text, ending before the first zero byte if any.
std::string VendorText(const VendorBytes& bytes);

}  // namespace tardix
