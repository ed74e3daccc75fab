// Temporary file names: made and recognised the same way on every system,
// so this sits beside its header; the removal of leftovers asks after
// processes and lives in posix/temp_files.cpp.
#include "platform/temp_files.h"

#include <charconv>

#include "platform/path_parts.h"

namespace tardix::platform {
namespace {

constexpr std::string_view kTempMark = ".new-";

// Consumes a run of decimal digits into `value`; false when there is none or
// it does not fit.
template <typename Integer>
bool TakeNumber(std::string_view& text, Integer& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

}  // namespace

std::string TempNameBeside(const std::string& path, pid_t pid, int attempt) {
  const PathParts parts = SplitAtLastSlash(path);
  return std::string(parts.folder) + "." + std::string(parts.name) + std::string(kTempMark) +
         std::to_string(pid) + "-" + std::to_string(attempt);
}

std::optional<pid_t> TempFileOwner(std::string_view entry, std::string_view base) {
  if (!entry.starts_with('.')) return std::nullopt;
  entry.remove_prefix(1);
  if (!entry.starts_with(base)) return std::nullopt;
  entry.remove_prefix(base.size());
  if (!entry.starts_with(kTempMark)) return std::nullopt;
  entry.remove_prefix(kTempMark.size());
  pid_t pid = 0;
  unsigned attempt = 0;
  if (entry.starts_with('-') || !TakeNumber(entry, pid) || pid <= 0) return std::nullopt;
  if (!entry.starts_with('-')) return std::nullopt;
  entry.remove_prefix(1);
  if (entry.starts_with('-') || !TakeNumber(entry, attempt) || !entry.empty()) return std::nullopt;
  return pid;
}

}  // namespace tardix::platform
