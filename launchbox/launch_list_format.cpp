// Reading and writing the launch list file's text.
#include "launchbox/launch_list_format.h"

namespace tardix {

// Turns file bytes into entries and back. Parsing cuts the text into lines and deals them out as
// three equal blocks; formatting writes the blocks in that same order, so the two must change
// together. The line break checks tell a caller beforehand whether a list would survive the trip.
std::vector<std::string> SplitLines(std::string_view bytes) {
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    bytes = bytes.substr(0, nul);
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start));
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    // In "a\r\nb" the CR is at 1, so start becomes 2 and then 3, past the LF. After a final line
    // end start equals the size, and no empty line is added.
    start = end + 1;
    // CR LF is one end; LF CR is two.
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

LaunchList ListFromLines(const std::vector<std::string>& lines) {
  const std::size_t n = lines.size() / 3;
  LaunchList list;
  for (std::size_t i = 0; i < n; ++i) list.Append(lines[i], lines[n + i], lines[2 * n + i]);
  return list;
}

LaunchList ParseLaunchList(std::string_view bytes) { return ListFromLines(SplitLines(bytes)); }

std::string FormatLaunchList(const LaunchList& list) {
  std::string bytes;
  for (const auto* block : {&list.NameList(), &list.PathList(), &list.FactorList()}) {
    for (const std::string& line : *block) {
      bytes += line;
      bytes += "\r\n";
    }
  }
  return bytes;
}

bool HoldsLineBreak(std::string_view field) {
  return field.find_first_of("\r\n") != std::string_view::npos;
}

bool HoldsLineBreak(const LaunchList& list) {
  for (const auto* block : {&list.NameList(), &list.PathList(), &list.FactorList()}) {
    for (const std::string& field : *block) {
      if (HoldsLineBreak(field)) return true;
    }
  }
  return false;
}

}  // namespace tardix
