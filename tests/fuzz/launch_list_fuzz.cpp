// Fuzz target for the launch list file's reader and writer. Any bytes are
// loaded through LoadLaunchList and saved through SaveLaunchList (on a file
// system in memory), and these must hold:
// - the lines are those of a separately written splitter, cut into three
//   blocks of n = lines / 3;
// - load, save, load again gives the same lists, and a second save the same
//   bytes;
// - a file in CR LF form (every CR followed by LF, every LF after a CR, no
//   NUL) is saved back as its first 3n lines, byte for byte. Every input is
//   also turned into that form and checked, so the property is not left to
//   the inputs that happen to have it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launchbox/launch_list_file.h"
#include "launchbox/launch_list_format.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_file_ops.h"

namespace tardix::fuzz {
namespace {

using Lines = std::vector<std::string>;

// The reading rules, one byte at a time: CR LF, CR and LF each end a line,
// a NUL ends the text, and a last line without an end still counts.
Lines ReferenceLines(std::string_view bytes) {
  Lines lines;
  std::string line;
  bool after_cr = false;
  for (const char c : bytes) {
    if (c == '\0') break;
    if (after_cr) {
      after_cr = false;
      if (c == '\n') continue;  // the LF of a CR LF
    }
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      after_cr = c == '\r';
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool SameLists(const LaunchList& a, const LaunchList& b) {
  return a.NameList() == b.NameList() && a.PathList() == b.PathList() &&
         a.FactorList() == b.FactorList();
}

bool InCrLfForm(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') return false;
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  }
  return true;
}

// Drops NUL and CR bytes and writes every LF as CR LF.
std::string ToCrLfForm(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\0' || c == '\r') continue;
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// For bytes in CR LF form: the first 3n lines as a file, found by counting
// CR LF pairs (n = lines / 3, a last line without CR LF counting as one).
std::string FirstWholeEntriesLines(std::string_view bytes) {
  std::vector<std::size_t> line_ends;  // offset just after each CR LF
  for (std::size_t at = bytes.find("\r\n"); at != std::string_view::npos;
       at = bytes.find("\r\n", at + 2)) {
    line_ends.push_back(at + 2);
  }
  const bool unended_tail = line_ends.empty() ? !bytes.empty() : line_ends.back() < bytes.size();
  const std::size_t line_count = line_ends.size() + (unended_tail ? 1 : 0);
  const std::size_t kept = line_count / 3 * 3;
  if (kept == 0) return {};
  if (kept <= line_ends.size()) return std::string(bytes.substr(0, line_ends[kept - 1]));
  return std::string(bytes) + "\r\n";  // the unended tail is the last kept line
}

// Load, save, load, save on a fresh file system; returns the first save's bytes.
std::string LoadSaveLoad(std::string_view bytes, std::size_t chunk) {
  MemoryFileOps ops(chunk);
  ops.Put(kLaunchListFileName, std::string(bytes));

  LoadedLaunchList first = LoadLaunchList(kLaunchListFileName, ops);
  Require(!first.error.has_value(), "loading a file in memory reports no error");
  Require(SameLists(first.list, ParseLaunchList(bytes)), "LoadLaunchList is ParseLaunchList");

  Require(!SaveLaunchList(first.list, kLaunchListFileName, ops).has_value(),
          "saving to memory reports no error");
  Require(ops.FileCount() == 1 && ops.OpenCount() == 0,
          "a save leaves one file and no open descriptor");
  const std::string saved = *ops.Get(kLaunchListFileName);
  Require(saved == FormatLaunchList(first.list), "the saved file is FormatLaunchList's bytes",
          saved, FormatLaunchList(first.list));

  LoadedLaunchList second = LoadLaunchList(kLaunchListFileName, ops);
  Require(!second.error.has_value(), "loading the saved file reports no error");
  Require(SameLists(first.list, second.list), "load, save, load gives the same lists");

  Require(!SaveLaunchList(second.list, kLaunchListFileName, ops).has_value(),
          "the second save reports no error");
  Require(*ops.Get(kLaunchListFileName) == saved, "a second save writes the same bytes",
          *ops.Get(kLaunchListFileName), saved);
  return saved;
}

void CheckLinesAndBlocks(std::string_view bytes) {
  const Lines expected = ReferenceLines(bytes);
  Require(SplitLines(bytes) == expected, "SplitLines agrees with the reference splitter");

  const std::size_t n = expected.size() / 3;
  const LaunchList list = ParseLaunchList(bytes);
  Require(list.Count() == n && list.NameList().size() == n && list.PathList().size() == n &&
              list.FactorList().size() == n,
          "n = lines / 3 entries in each list");
  for (std::size_t i = 0; i < n; ++i) {
    Require(list.NameList()[i] == expected[i] && list.PathList()[i] == expected[n + i] &&
                list.FactorList()[i] == expected[2 * n + i],
            "entry i is lines i, n + i and 2n + i");
  }
}

void CheckCrLfFormComesBack(std::string_view bytes, std::size_t chunk) {
  const std::string saved = LoadSaveLoad(bytes, chunk);
  const std::string expected = FirstWholeEntriesLines(bytes);
  Require(saved == expected, "a CR LF file is saved back as its first 3n lines", saved, expected);
}

}  // namespace
}  // namespace tardix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tardix::fuzz;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Short reads and writes on most inputs, whole buffers on the rest.
  const std::size_t chunk = size % 4 == 0 ? 65536 : 1 + size % 61;

  CheckLinesAndBlocks(bytes);
  LoadSaveLoad(bytes, chunk);
  if (InCrLfForm(bytes)) CheckCrLfFormComesBack(bytes, chunk);
  const std::string crlf = ToCrLfForm(bytes);
  Require(InCrLfForm(crlf), "ToCrLfForm gives CR LF form");
  CheckCrLfFormComesBack(crlf, chunk);
  return 0;
}
