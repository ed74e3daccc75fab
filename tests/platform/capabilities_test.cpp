// Capabilities: when they call for dropping, what the sets read, and that
// dropping leaves nothing (checked in a forked child, so this process keeps
// what it has).
#include "platform/capabilities.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace tardix::platform {
namespace {

// Capability sets are 64-bit masks in which bit n stands for capability number n. Number 23 is
// CAP_SYS_NICE, so this mask is 0x800000.
constexpr uint64_t kSysNice = uint64_t{1} << 23;
// Number 8 is CAP_SETPCAP, mask 0x100. The last test looks for this bit to know whether the
// bounding set can be emptied.
constexpr uint64_t kSetPcap = uint64_t{1} << 8;

TEST(Capabilities, CallForDroppingWhereAPrivilegeBoundaryIsCrossed) {
  struct Case {
    const char* name;
    CapabilityOrigin origin;
    bool drop;
  };
  // With the flag false, a drop is expected only for a nonzero user id that holds some capability:
  // uid 1000 with an empty set keeps things as they are, uid 1000 with one bit does not. With the
  // flag true, even uid 0 has to drop. Shifting all ones right by 23 leaves 41 bits, capabilities
  // 0 to 40.
  const Case cases[] = {
      {"ordinary user", {false, 1000, 0}, false},
      {"root", {false, 0, ~uint64_t{0} >> 23}, false},
      {"root without capabilities", {false, 0, 0}, false},
      {"file capability", {true, 1000, kSysNice}, true},
      {"set-user-id root program", {true, 1000, ~uint64_t{0} >> 23}, true},
      {"set-group-id program of root", {true, 0, ~uint64_t{0} >> 23}, true},
      {"ambient capability handed to a user", {false, 1000, kSysNice}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(CapabilitiesCallForDropping(c.origin), c.drop) << c.name;
}

std::map<std::string, uint64_t> StatusSets() {
  std::ifstream status("/proc/self/status");
  std::map<std::string, uint64_t> sets;
  for (std::string line; std::getline(status, line);) {
    // Searching backwards from position 0 can match only there, so this is a prefix test.
    if (line.rfind("Cap", 0) != 0) continue;
    const std::size_t colon = line.find(':');
    // The kernel prints each mask in hex without a prefix, after a tab that stoull skips:
    // "CapEff:", a tab and "0000000000000100" gives 0x100 under the key "CapEff".
    sets[line.substr(0, colon)] = std::stoull(line.substr(colon + 1), nullptr, 16);
  }
  return sets;
}

TEST(Capabilities, ReadAsTheSystemShowsThem) {
  const CapabilitySets sets = CurrentCapabilities();
  const auto shown = StatusSets();
  // A set missing from the status file makes at() throw, which fails the test instead of comparing
  // with zero.
  EXPECT_EQ(sets.effective, shown.at("CapEff"));
  EXPECT_EQ(sets.permitted, shown.at("CapPrm"));
  EXPECT_EQ(sets.inheritable, shown.at("CapInh"));
  EXPECT_EQ(sets.ambient, shown.at("CapAmb"));
  EXPECT_EQ(sets.bounding, shown.at("CapBnd"));
  EXPECT_EQ(CurrentCapabilityOrigin().permitted, sets.permitted);
  EXPECT_EQ(CurrentCapabilityOrigin().real_uid, getuid());
}

// Travels through a pipe as raw bytes between a process and its fork, so it must stay trivially
// copyable: no strings, no pointers.
struct AfterDrop {
  int returned;
  int dumpable;
  CapabilitySets sets;
};

TEST(Capabilities, DroppingLeavesNoneAndTheBoundingSetWhereAllowed) {
  const CapabilitySets before = CurrentCapabilities();
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AfterDrop after{};
    after.returned = DropAllCapabilities() ? 1 : 0;
    after.dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    after.sets = CurrentCapabilities();
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(write(channel[1], &after, sizeof after) == sizeof after ? 0 : 1);
  }
  // While the parent holds its own write end, a child that died without writing would leave the
  // read below waiting forever instead of returning 0.
  close(channel[1]);
  AfterDrop after{};
  const ssize_t got = read(channel[0], &after, sizeof after);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Must stop here on a short read: the zeroed struct would satisfy the four empty-set checks
  // below without any drop having been seen.
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof after));
  EXPECT_EQ(after.returned, 1);
  EXPECT_EQ(after.sets.effective, 0u);
  EXPECT_EQ(after.sets.permitted, 0u);
  EXPECT_EQ(after.sets.inheritable, 0u);
  EXPECT_EQ(after.sets.ambient, 0u);
  // Emptying the bounding set takes CAP_SETPCAP; without it the set stays.
  EXPECT_EQ(after.sets.bounding, (before.effective & kSetPcap) != 0 ? 0u : before.bounding);
  // Same user and group ids throughout: the process may be dumpable.
  EXPECT_EQ(after.dumpable, 1);
}

}  // namespace
}  // namespace tardix::platform
