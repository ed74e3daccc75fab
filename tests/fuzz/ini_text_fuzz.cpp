// Fuzz target for the INI text of the settings files. The input is a value
// (its length in the first byte) and a file's text. Whatever the text:
// setting the value in a group must read back as that value, a key set to
// "" must read back as "", and every other key of that group and of the
// groups "General" and "Other" must read as it did before.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/ini_text.h"
#include "tests/fuzz/fuzz_check.h"

namespace tardix::fuzz {
namespace {

using Values = std::map<std::string, std::string>;

std::string Joined(const Values& values) {
  std::string text;
  for (const auto& [key, value] : values) text += key + "=" + value + "\n";
  return text;
}

void Check(std::string_view value, std::string_view text) {
  const std::string after =
      platform::WithIniValues(text, "Shortcuts", {{"StartStop", std::string(value)}, {"FactorUp", ""}});
  Values shortcuts = platform::ReadIniGroup(after, "Shortcuts");
  Require(shortcuts["StartStop"] == value, "the value set reads back", shortcuts["StartStop"], value);
  Require(shortcuts["FactorUp"].empty(), "the empty value set reads back", shortcuts["FactorUp"]);
  Values before = platform::ReadIniGroup(text, "Shortcuts");
  for (Values* values : {&shortcuts, &before}) {
    values->erase("StartStop");
    values->erase("FactorUp");
  }
  Require(shortcuts == before, "the group's other keys stay", Joined(shortcuts), Joined(before));
  for (const char* group : {"General", "Other"}) {
    const Values other_after = platform::ReadIniGroup(after, group);
    const Values other_before = platform::ReadIniGroup(text, group);
    Require(other_after == other_before, "other groups stay", Joined(other_after), Joined(other_before));
  }
}

}  // namespace
}  // namespace tardix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t value_size = std::min<std::size_t>(data[0], size - 1);
  tardix::fuzz::Check(input.substr(1, value_size), input.substr(1 + value_size));
  return 0;
}
