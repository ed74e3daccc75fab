// Temporary file names and the removal of leftovers.
#include "launchbox/temp_files.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "launchbox/file_paths.h"

namespace tardix {
namespace {

constexpr std::string_view kTempMark = ".new-";

// Consumes a run of decimal digits into `value`; false when there is none or
// it does not fit.
template <typename Integer>
bool TakeNumber(std::string_view& text, Integer& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  // Digits are dropped only on success, so a failed call leaves `text` as it was.
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

}  // namespace

// For "/a/tardix.ini", pid 42 and attempt 0 this gives "/a/.tardix.ini.new-42-0"; a path without a
// slash gives a name without a folder.
std::string TempNameBeside(const std::string& path, pid_t pid, int attempt) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return folder + "." + BaseNameOf(path) + std::string(kTempMark) + std::to_string(pid) + "-" +
         std::to_string(attempt);
}

// Reverses TempNameBeside for a bare file name and must follow any change to its format. With base
// "tardix.ini", ".tardix.ini.new-42-0" yields 42, while ".tardix.ini.new-42-0x" yields none
// because text is left over.
std::optional<pid_t> TempFileOwner(std::string_view entry, std::string_view base) {
  if (!entry.starts_with('.')) return std::nullopt;
  entry.remove_prefix(1);
  if (!entry.starts_with(base)) return std::nullopt;
  entry.remove_prefix(base.size());
  if (!entry.starts_with(kTempMark)) return std::nullopt;
  entry.remove_prefix(kTempMark.size());
  pid_t pid = 0;
  unsigned attempt = 0;
  // from_chars takes a minus sign for a signed type, so the sign is refused beforehand.
  if (entry.starts_with('-') || !TakeNumber(entry, pid) || pid <= 0) return std::nullopt;
  if (!entry.starts_with('-')) return std::nullopt;
  entry.remove_prefix(1);
  if (entry.starts_with('-') || !TakeNumber(entry, attempt) || !entry.empty()) return std::nullopt;
  return pid;
}

// Removes a leftover only when probing its owner fails with ESRCH, meaning no such process; any
// other outcome keeps the file.
void RemoveLeftoverTempFiles(const std::string& path, FileOps& ops) {
  const std::string folder = FolderOf(path);
  const std::string base = BaseNameOf(path);
  std::vector<std::string> names;
  if (!ops.ListFolder(folder.c_str(), names)) return;
  const pid_t self = ::getpid();
  for (const std::string& name : names) {
    const std::optional<pid_t> owner = TempFileOwner(name, base);
    // Files under this process's own id stay, as they may still be in use.
    if (!owner || *owner == self) continue;
    // EPERM means the process exists but is another user's.
    if (ops.ProbeProcess(*owner) == 0 || errno != ESRCH) continue;
    // The result is ignored: a file that cannot be removed stays, and the loop goes on.
    ops.Unlink((folder + "/" + name).c_str());
  }
}

}  // namespace tardix
