// The string work of reading a starting environment, the same on every
// system: see starting_environment.h.
#include "platform/starting_environment.h"

#include <algorithm>
#include <charconv>

namespace tardix::platform {
namespace {

// Field numbers as proc(5) gives them (the first is 1).
constexpr int kFirstFieldAfterName = 3;
constexpr int kEnvStartField = 50;
constexpr int kEnvEndField = 51;

// Succeeds only when the whole text is one decimal number that fits: "12x" stops from_chars before
// the end, and a sign, an empty text or an overflow is refused too.
std::optional<uintptr_t> Number(std::string_view text) {
  uintptr_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<AddressRange> EnvironmentRangeFromStat(std::string_view stat) {
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(name_end + 1);
  std::optional<uintptr_t> start;
  std::optional<uintptr_t> end;
  // The text after the name's ')' begins with field 3, so the count starts there; a line that runs
  // out before field 51 gives nothing.
  int field = kFirstFieldAfterName;
  while (field <= kEnvEndField) {
    const std::size_t begin = rest.find_first_not_of(" \n");
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    // The last word may have no separator after it; find_first_of then gives npos, which min turns
    // into the rest of the text.
    const std::size_t length = std::min(rest.find_first_of(" \n"), rest.size());
    const std::string_view word = rest.substr(0, length);
    if (field == kEnvStartField) start = Number(word);
    if (field == kEnvEndField) end = Number(word);
    rest.remove_prefix(length);
    ++field;
  }
  if (!start || !end || *end < *start) return std::nullopt;
  return AddressRange{*start, *end};
}

std::vector<std::string> SplitEnvironmentBlock(std::string_view block) {
  std::vector<std::string> strings;
  while (!block.empty()) {
    const std::size_t length = std::min(block.find('\0'), block.size());
    if (length > 0) strings.emplace_back(block.substr(0, length));
    // Steps over the string and its NUL. For "A=1\0B=2" the first pass removes 4 characters; the
    // second would remove 4 of the remaining 3, so the cap keeps remove_prefix within the block.
    block.remove_prefix(std::min(length + 1, block.size()));
  }
  return strings;
}

std::vector<char*> EnvironmentPointers(std::vector<std::string>& environment) {
  std::vector<char*> pointers;
  pointers.reserve(environment.size() + 1);
  // A short string may keep its characters inside the string object, so growing the vector or
  // changing an entry afterwards can leave these pointers dangling.
  for (std::string& entry : environment) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace tardix::platform
