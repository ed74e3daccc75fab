// Decoding of CPUID register values (see processor_signature.h).
#include "cpu_id/processor_signature.h"

namespace tardix {
namespace {

// Turns raw CPUID register values into signature fields by shifting and masking, and into vendor
// text in two steps: the registers are first laid out as twelve bytes, which are then read up to a
// zero byte.
int32_t Bits(uint32_t value, int lowest, int count) {
  return static_cast<int32_t>((value >> lowest) & ((1u << count) - 1u));
}

void PutLittleEndian(uint32_t value, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

ProcessorSignature DecodeSignature(uint32_t leaf1_eax) {
  // In the order of the struct's members: 0x543 gives type 0, family 5, model 4, stepping 3.
  return {Bits(leaf1_eax, 12, 2), Bits(leaf1_eax, 8, 4), Bits(leaf1_eax, 4, 4), Bits(leaf1_eax, 0, 4)};
}

VendorBytes VendorBytesOf(const CpuidRegisters& leaf0) {
  VendorBytes bytes{};
  PutLittleEndian(leaf0.ebx, &bytes[0]);
  PutLittleEndian(leaf0.edx, &bytes[4]);
  PutLittleEndian(leaf0.ecx, &bytes[8]);
  return bytes;
}

std::string VendorText(const VendorBytes& bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    if (byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

}  // namespace tardix
