// Tests of DescribeProcessor: the whole family/model/type table and the two
// processors without CPUID.
#include "cpu_id/processor_description.h"

#include <array>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tardix {
namespace {

// Compares the texts of DescribeProcessor with expected ones in two passes: named rows for the
// special cases, then sweeps over the 4-bit family and model and the 2-bit type. The sweeps build
// the expected text from tables indexed by model. The place of " Overdrive" depends on the family:
// between name and model suffix in families 4 and 5, after the whole name in family 6, and nowhere
// in the others. Without CPUID the alignment-check flag alone chooses the text; with CPUID that
// flag has no effect.
struct DescriptionCase {
  const char* name;
  bool has_cpuid;
  bool alignment_check_changeable;
  int32_t family;
  int32_t model;
  int32_t type;
  const char* expected;
};

// Makes a failing row show its name instead of a dump of its bytes.
void PrintTo(const DescriptionCase& row, std::ostream* out) { *out << row.name; }

class DescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionTest, NamesTheProcessor) {
  const DescriptionCase& c = GetParam();
  EXPECT_EQ(DescribeProcessor(c.has_cpuid, c.alignment_check_changeable, c.family, c.model, c.type),
            c.expected);
}

// Family 4, model 3, type 1 is built as "Intel 486" + " Overdrive" + " DX2". Compare the two
// unknown cases with type 1: family 6 still appends " Overdrive" to "Unknown Type", while family
// 15 does not.
INSTANTIATE_TEST_SUITE_P(
    CpuId, DescriptionTest,
    ::testing::Values(
        DescriptionCase{"NoCpuidFixedAlignmentCheckIs386", false, false, 0, 0, 0, "80386 Processor"},
        DescriptionCase{"NoCpuidChangeableAlignmentCheckIs486", false, true, 0, 0, 0, "80486 Processor"},
        DescriptionCase{"NoCpuidIgnoresSignatureFields", false, true, 5, 2, 1, "80486 Processor"},
        DescriptionCase{"Family4OverdriveComesBeforeModel", true, true, 4, 3, 1, "Intel 486 Overdrive DX2"},
        DescriptionCase{"Family4Model6HasNoSuffix", true, true, 4, 6, 0, "Intel 486"},
        DescriptionCase{"Family4Model7", true, true, 4, 7, 0, "Intel 486 DX2 WriteBack"},
        DescriptionCase{"Family5Model4", true, true, 5, 4, 0, "Intel Pentium MMX 166/200 Mhz"},
        DescriptionCase{"Family5OverdriveKeepsTypo", true, true, 5, 3, 1,
                        "Intel Pentium Overdrive (486 - Pentuim)"},
        DescriptionCase{"Family5Model5HasNoSuffix", true, true, 5, 5, 0, "Intel Pentium"},
        DescriptionCase{"Family6OverdriveComesAfterName", true, true, 6, 1, 1,
                        "Intel Pentium Pro Overdrive"},
        DescriptionCase{"Family6Model14IsUnknown", true, true, 6, 14, 0, "Unknown Type"},
        DescriptionCase{"Family6UnknownModelStillOverdrive", true, true, 6, 2, 1,
                        "Unknown Type Overdrive"},
        DescriptionCase{"Family15OverdriveIsPlainUnknown", true, true, 15, 1, 1, "Unknown Type"},
        DescriptionCase{"Family3IsUnknown", true, true, 3, 0, 0, "Unknown Type"},
        DescriptionCase{"Family0IsUnknown", true, false, 0, 0, 0, "Unknown Type"},
        DescriptionCase{"AlignmentCheckIgnoredWithCpuid", true, false, 5, 1, 0, "Intel Pentium 60/66 Mhz"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every model and type of families 4 to 6, against the published table.
constexpr std::array<const char*, 16> kFamily4Suffix = {
    " DX", " DX", " SX", " DX2", " SL", " SX2", "", " DX2 WriteBack", " DX4", "", "", "", "", "", "", ""};
// The index is the model number, so model 3 gives " (486 - Pentuim)". The spelling has to match
// the returned text exactly; correcting it here alone makes the sweep fail. An empty entry leaves
// the bare family name.
constexpr std::array<const char*, 16> kFamily5Suffix = {
    "", " 60/66 Mhz", " 75-200 Mhz", " (486 - Pentuim)", " MMX 166/200 Mhz", "",
    " (75,90,100,120,133)", "", "", "", "", "", "", "", "", ""};
// Whole names rather than suffixes, because an unlisted model of family 6 replaces the full name
// with "Unknown Type" instead of falling back to a family name.
constexpr std::array<const char*, 16> kFamily6Name = {
    "Unknown Type",      "Intel Pentium Pro", "Unknown Type", "Intel Pentium II",
    "Unknown Type",      "Intel Pentium P6",  "Unknown Type", "Unknown Type",
    "Unknown Type",      "Unknown Type",      "Unknown Type", "Unknown Type",
    "Unknown Type",      "Unknown Type",      "Unknown Type", "Unknown Type"};

TEST(CpuIdDescriptionSweep, EveryModelAndTypeOfFamilies4To6) {
  for (int32_t type = 0; type <= 3; ++type) {
    // Types 2 and 3 must read like type 0. As a std::string, this value also makes the + chains
    // below join text; two plain literals could not be added.
    const std::string overdrive = type == 1 ? " Overdrive" : "";
    for (int32_t model = 0; model <= 15; ++model) {
      // Both loops share the same three checks, so a failure needs the type and model added to its
      // message.
      SCOPED_TRACE("type " + std::to_string(type) + " model " + std::to_string(model));
      EXPECT_EQ(DescribeProcessor(true, true, 4, model, type), "Intel 486" + overdrive + kFamily4Suffix[model]);
      EXPECT_EQ(DescribeProcessor(true, true, 5, model, type),
                "Intel Pentium" + overdrive + kFamily5Suffix[model]);
      // Here the type comes last: model 1 with type 1 gives "Intel Pentium Pro Overdrive".
      EXPECT_EQ(DescribeProcessor(true, true, 6, model, type), kFamily6Name[model] + overdrive);
    }
  }
}

// Type 1 is included, so this also shows that no " Overdrive" is appended outside families 4 to 6.
// That makes 13 families with 64 combinations each.
TEST(CpuIdDescriptionSweep, EveryOtherFamilyIsUnknownWhateverModelAndType) {
  for (int32_t family = 0; family <= 15; ++family) {
    if (family >= 4 && family <= 6) continue;
    for (int32_t type = 0; type <= 3; ++type)
      for (int32_t model = 0; model <= 15; ++model)
        EXPECT_EQ(DescribeProcessor(true, true, family, model, type), "Unknown Type")
            << "family " << family << " type " << type << " model " << model;
  }
}

}  // namespace
}  // namespace tardix
