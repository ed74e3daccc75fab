// Tests of the CPUID decoding: signature fields and vendor text.
#include "cpu_id/processor_signature.h"

#include <gtest/gtest.h>

namespace tardix {
namespace {

TEST(CpuIdDecodeSignature, TakesBasicFieldsAndLeavesExtendedOnesOut) {
  // An AMD family 1Ah part: family field 0xF, extended family 0x0B,
  // extended model 2, model 1, stepping 2.
  const ProcessorSignature amd = DecodeSignature(0x00B20F12);
  EXPECT_EQ(amd.type, 0);
  EXPECT_EQ(amd.family, 15);
  EXPECT_EQ(amd.model, 1);
  EXPECT_EQ(amd.stepping, 2);

  // A Pentium OverDrive: type 1, family 5, model 3, stepping 1, with every
  // reserved high bit set to show they do not leak into the fields.
  const ProcessorSignature overdrive = DecodeSignature(0xFFFFD531);
  EXPECT_EQ(overdrive.type, 1);
  EXPECT_EQ(overdrive.family, 5);
  EXPECT_EQ(overdrive.model, 3);
  EXPECT_EQ(overdrive.stepping, 1);

  const ProcessorSignature type3 = DecodeSignature(0x3000);
  EXPECT_EQ(type3.type, 3);
  EXPECT_EQ(type3.family, 0);
}

TEST(CpuIdVendorText, ReadsEbxEdxEcxLeastSignificantByteFirst) {
  // The registers of an Intel processor, as in Intel SDM vol. 2A, CPUID.
  const CpuidRegisters intel{0, 0x756E6547, 0x6C65746E, 0x49656E69};
  EXPECT_EQ(VendorText(VendorBytesOf(intel)), "GenuineIntel");
}

TEST(CpuIdVendorText, EndsBeforeTheFirstZeroByte) {
  VendorBytes bytes{'A', 'B', 'C', 'D', 'E', 0, 'G', 'H', 'I', 'J', 'K', 'L'};
  EXPECT_EQ(VendorText(bytes), "ABCDE");
  EXPECT_EQ(VendorText(VendorBytes{}), "");
  bytes[5] = 'F';
  EXPECT_EQ(VendorText(bytes), "ABCDEFGHIJKL");
}

}  // namespace
}  // namespace tardix
