// The environment a program was started with, where the C library took part
// of it away. A program given a file capability (setcap) starts in
// secure-execution mode (getauxval(AT_SECURE)): the dynamic linker removes
// LD_PRELOAD, LD_LIBRARY_PATH, TMPDIR, TZDIR and others from `environ`, for
// this program's own safety. A command it runs after giving up every
// capability holds nothing to protect, and must see the environment its
// user gave, as it would without us. The removed strings stay where the
// kernel put them, between the addresses /proc/self/stat names env_start
// and env_end (proc(5)); the dynamic linker only takes their pointers out of
// `environ`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tardix::platform {

// The largest starting environment taken: the kernel allows arguments and
// environment together at most 6 MiB (a quarter of an unlimited stack,
// capped; execve(2)), so more is not an environment the kernel made.
inline constexpr std::size_t kLargestStartingEnvironment = 8u << 20;

struct AddressRange {
  uintptr_t start = 0;
  uintptr_t end = 0;
};

// env_start and env_end (fields 50 and 51) of a /proc/<pid>/stat line. The
// process's name (field 2) may hold spaces and parentheses: fields are
// counted after its last ')'. Nothing when the line is cut short, a field is
// not a number, or end is before start.
std::optional<AddressRange> EnvironmentRangeFromStat(std::string_view stat);

// The strings of a block of NUL-terminated strings, as the kernel lays out
// the environment; an unterminated last string counts as it is, empty
// strings are left out.
std::vector<std::string> SplitEnvironmentBlock(std::string_view block);

// This process's starting environment when the C library removed some of
// it at start: in secure-execution mode, and only where the real and
// effective user and group ids agree (a file capability, not a set-user-id
// or set-group-id bit: a program running as another user must not hand
// its caller's LD_PRELOAD to anything). Nothing otherwise (`environ` is the
// starting environment then), and nothing when it cannot be read (a
// system that hides /proc/self/stat's addresses, a block over the bound):
// the caller goes on with `environ`. Read from this process's own memory
// with process_vm_readv(2), which fails rather than faults on an address
// that is not mapped. Call before anything changes `environ`; any thread.
std::optional<std::vector<std::string>> StrippedStartingEnvironment();

// `environment` as an execve(2) environment: one pointer per string, then
// a null pointer. The pointers point into `environment`, which must outlive
// them.
std::vector<char*> EnvironmentPointers(std::vector<std::string>& environment);

}  // namespace tardix::platform
