// Names of the processors of families 4 to 6 (486 to Pentium II era). The
// texts are kept exactly as users have always seen them, " (486 - Pentuim)"
// included.
#include "cpu_id/processor_description.h"

namespace tardix {
namespace {

// Builds a processor's display name from a family prefix, an optional Overdrive mark and a model
// suffix. Suffixes carry their own leading space, so the parts join without separators, and a
// model missing from the family 4 or 5 table adds nothing to the name.
constexpr int32_t kOverdriveType = 1;

const char* Family4ModelSuffix(int32_t model) {
  switch (model) {
    case 0:
    case 1: return " DX";
    case 2: return " SX";
    case 3: return " DX2";
    case 4: return " SL";
    case 5: return " SX2";
    case 7: return " DX2 WriteBack";
    case 8: return " DX4";
    default: return "";
  }
}

const char* Family5ModelSuffix(int32_t model) {
  switch (model) {
    case 1: return " 60/66 Mhz";
    case 2: return " 75-200 Mhz";
    case 3: return " (486 - Pentuim)";
    case 4: return " MMX 166/200 Mhz";
    case 6: return " (75,90,100,120,133)";
    default: return "";
  }
}

const char* Family6Name(int32_t model) {
  switch (model) {
    case 1: return "Intel Pentium Pro";
    case 3: return "Intel Pentium II";
    case 5: return "Intel Pentium P6";
    default: return "Unknown Type";
  }
}

}  // namespace

std::string DescribeProcessor(bool has_cpuid, bool alignment_check_changeable, int32_t family,
                              int32_t model, int32_t type) {
  if (!has_cpuid) return alignment_check_changeable ? "80486 Processor" : "80386 Processor";

  // A std::string, so that the + operators below concatenate instead of meeting bare character
  // pointers. Type 1 with family 4, model 8 gives "Intel 486 Overdrive DX4"; family 6 puts the
  // mark last, as its table returns a whole name.
  const std::string overdrive = type == kOverdriveType ? " Overdrive" : "";
  switch (family) {
    case 4: return "Intel 486" + overdrive + Family4ModelSuffix(model);
    case 5: return "Intel Pentium" + overdrive + Family5ModelSuffix(model);
    case 6: return Family6Name(model) + overdrive;
    default: return "Unknown Type";
  }
}

}  // namespace tardix
