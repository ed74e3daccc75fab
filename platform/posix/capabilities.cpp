// POSIX (Linux) implementation of platform/capabilities.h. Only POSIX code
// lives here. It uses the system calls directly (capget/capset, prctl), so
// the program needs no capability library.
#include "platform/capabilities.h"

#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace tardix::platform {
namespace {

// The two 32-bit halves of capget/capset's version 3 interface.
bool GetSets(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, data) == 0;
}

uint64_t Joined(uint32_t low, uint32_t high) { return (static_cast<uint64_t>(high) << 32) | low; }

// The highest capability number this kernel knows (capabilities(7):
// /proc/sys/kernel/cap_last_cap); CAP_LAST_CAP of our headers when unreadable.
int LastCapability() {
  std::ifstream file("/proc/sys/kernel/cap_last_cap");
  int last = -1;
  if (file >> last && last >= 0 && last < 64) return last;
  return CAP_LAST_CAP;
}

}  // namespace

bool CapabilitiesCallForDropping(const CapabilityOrigin& origin) {
  if (origin.secure_execution) return true;
  return origin.real_uid != 0 && origin.permitted != 0;
}

CapabilityOrigin CurrentCapabilityOrigin() {
  CapabilityOrigin origin;
  origin.secure_execution = getauxval(AT_SECURE) != 0;
  origin.real_uid = getuid();
  origin.permitted = CurrentCapabilities().permitted;
  return origin;
}

CapabilitySets CurrentCapabilities() {
  CapabilitySets sets;
  __user_cap_data_struct data[2]{};
  if (GetSets(data)) {
    sets.effective = Joined(data[0].effective, data[1].effective);
    sets.permitted = Joined(data[0].permitted, data[1].permitted);
    sets.inheritable = Joined(data[0].inheritable, data[1].inheritable);
  }
  const int last = LastCapability();
  for (int capability = 0; capability <= last; ++capability) {
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0) == 1) sets.ambient |= uint64_t{1} << capability;
    if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1) sets.bounding |= uint64_t{1} << capability;
  }
  return sets;
}

bool DropAllCapabilities() {
  // The bounding set first, while CAP_SETPCAP (if held) still counts;
  // without it each call fails with EPERM and the set stays as it is.
  const int last = LastCapability();
  for (int capability = 0; capability <= last; ++capability) {
    if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1) prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
  }
  // Emptying the permitted set below would clear the ambient set too; say
  // so explicitly, as it is what a started program would inherit.
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2]{};
  syscall(SYS_capset, &header, none);

  const CapabilitySets after = CurrentCapabilities();
  const bool dropped = after.effective == 0 && after.permitted == 0 && after.inheritable == 0 && after.ambient == 0;
  uid_t ruid = 0, euid = 0, suid = 0;
  gid_t rgid = 0, egid = 0, sgid = 0;
  const bool ids_known = getresuid(&ruid, &euid, &suid) == 0 && getresgid(&rgid, &egid, &sgid) == 0;
  if (dropped && ids_known && ruid == euid && ruid == suid && rgid == egid && rgid == sgid &&
      prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0) {
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  }
  return dropped;
}

}  // namespace tardix::platform
