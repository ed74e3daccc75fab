// POSIX implementation of platform/starting_environment.h's system part: the
// auxiliary vector, /proc/self/stat and this process's own memory. Only
// POSIX code lives here.
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/starting_environment.h"

namespace tardix::platform {
namespace {

// A stat line is a few hundred bytes; more is not one.
constexpr std::size_t kLargestStatLine = 4096;

std::optional<std::string> ReadOwnStat() {
  const int descriptor = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::string text(kLargestStatLine, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = read(descriptor, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(descriptor);
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  close(descriptor);
  if (filled == text.size()) return std::nullopt;
  text.resize(filled);
  return text;
}

// `length` bytes at `start` in this process, or nothing where any of them
// is not mapped.
std::optional<std::string> ReadOwnMemory(uintptr_t start, std::size_t length) {
  std::string bytes(length, '\0');
  std::size_t filled = 0;
  while (filled < length) {
    iovec local{bytes.data() + filled, length - filled};
    iovec remote{reinterpret_cast<void*>(start + filled), length - filled};
    const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace

std::optional<std::vector<std::string>> StrippedStartingEnvironment() {
  if (getauxval(AT_SECURE) == 0) return std::nullopt;
  if (getuid() != geteuid() || getgid() != getegid()) return std::nullopt;
  const std::optional<std::string> stat = ReadOwnStat();
  if (!stat) return std::nullopt;
  const std::optional<AddressRange> range = EnvironmentRangeFromStat(*stat);
  // A system that hides the addresses shows them as 0.
  if (!range || range->start == 0 || range->end - range->start > kLargestStartingEnvironment) return std::nullopt;
  const std::optional<std::string> block = ReadOwnMemory(range->start, range->end - range->start);
  if (!block) return std::nullopt;
  return SplitEnvironmentBlock(*block);
}

}  // namespace tardix::platform
