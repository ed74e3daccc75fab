// The readable name of a processor, from the facts CPUID (or its absence)
// gives. The vendor plays no part: any processor reporting family 4, 5 or 6
// gets the names of Intel's parts of those families.
#pragma once

#include <cstdint>
#include <string>

namespace tardix {

// `has_cpuid` false: "80386 Processor" when the alignment-check flag cannot
// be changed, else "80486 Processor"; the signature fields are not looked at.
// `has_cpuid` true: the name by family and model, with " Overdrive" for
// type 1; `alignment_check_changeable` is not looked at.
std::string DescribeProcessor(bool has_cpuid, bool alignment_check_changeable, int32_t family,
                              int32_t model, int32_t type);

}  // namespace tardix
