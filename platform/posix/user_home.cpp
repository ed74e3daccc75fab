// POSIX implementation of platform/user_home.h. Only POSIX code lives here.
#include "platform/user_home.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tardix::platform {

namespace {

// One field of this user's entry, when present and not empty.
template <typename Field>
std::optional<std::string> OwnEntryField(Field field) {
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system names no size; the buffer then gets 16384 bytes.
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  struct passwd entry {};
  struct passwd* found = nullptr;
  // getpwuid_r also returns 0 when no entry matches the user id, leaving `found` null, so both are
  // checked.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    const char* value = field(*found);
    // The field's text lies in `buffer`, which is freed on return, so the caller gets a copy.
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> UserNameFromUserDatabase() {
  return OwnEntryField([](const passwd& entry) { return entry.pw_name; });
}

std::optional<std::string> HomeFolderFromUserDatabase() {
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  struct passwd entry {};
  struct passwd* found = nullptr;
  // The null test on `found` must come before the `pw_dir` tests, which read through it.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

}  // namespace tardix::platform
