// The capabilities (capabilities(7)) this process holds, and giving them up
// before it runs anything a user may choose: plugins, a preloaded library,
// a launched program.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace tardix::platform {

// The five capability sets, one bit per capability, as /proc/<pid>/status
// shows them (CapEff, CapPrm, CapInh, CapAmb, CapBnd).
struct CapabilitySets {
  uint64_t effective = 0;
  uint64_t permitted = 0;
  uint64_t inheritable = 0;
  uint64_t ambient = 0;
  uint64_t bounding = 0;
};

// What decides whether a process gives its capabilities up.
struct CapabilityOrigin {
  // The kernel started the program in secure-execution mode
  // (getauxval(AT_SECURE)): a file capability, a set-user-id or a
  // set-group-id bit lifted it above its caller.
  bool secure_execution = false;
  uid_t real_uid = 0;
  uint64_t permitted = 0;
};

// Whether a process started so must drop every capability before anything
// chosen by its user runs: in secure-execution mode, or when a user other
// than root holds any permitted capability (an ambient one handed down,
// say). Plain root keeps its rights: no privilege boundary is crossed
// there.
bool CapabilitiesCallForDropping(const CapabilityOrigin& origin);

// The origin of this process: its auxiliary vector, real user and
// permitted set.
CapabilityOrigin CurrentCapabilityOrigin();

// This thread's capability sets (capget(2), prctl(2)); all zero where the
// system does not tell.
CapabilitySets CurrentCapabilities();

// Gives up every capability of the calling thread: the bounding set where
// that is allowed (it needs CAP_SETPCAP, which a file given only
// cap_sys_nice lacks), then the ambient set, then the effective, permitted
// and inheritable sets. When nothing is held afterwards and the real,
// effective and saved user and group ids agree, the process is made
// dumpable again (the kernel clears that flag at a privileged start), so
// that /proc shows its threads as the user's own, as services that check
// ownership there (RealtimeKit) require. Returns true when the effective,
// permitted, inheritable and ambient sets are all empty afterwards.
// Call while no other thread runs: capabilities belong to each thread.
bool DropAllCapabilities();

}  // namespace tardix::platform
