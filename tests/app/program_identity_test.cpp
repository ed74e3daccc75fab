// Telling this program from another by the program file of its process.
#include "app/program_identity.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace tardix {
namespace {

ProgramFile File(const char* path, dev_t device, ino_t inode) { return {true, path, device, inode, ""}; }

struct SameRow {
  const char* what;
  ProgramFile ours;
  ProgramFile theirs;
  bool same;
};

TEST(ProgramIdentityTest, SameProgramFile) {
  const ProgramFile unreadable{false, "", 0, 0, "its program file cannot be read: Permission denied"};
  const SameRow rows[] = {
      {"the same file", File("/usr/bin/tardix", 8, 100), File("/usr/bin/tardix", 8, 100), true},
      {"the same file reached by another path", File("/usr/bin/tardix", 8, 100), File("/bin/tardix", 8, 100), true},
      {"replaced on disk since the other started (an upgrade)", File("/usr/bin/tardix", 8, 200),
       File("/usr/bin/tardix (deleted)", 8, 100), true},
      {"another program", File("/usr/bin/tardix", 8, 100), File("/usr/bin/python3.11", 8, 300), false},
      {"another program of the same inode number on another file system", File("/usr/bin/tardix", 8, 100),
       File("/home/u/tardix-copy", 9, 100), false},
      {"another build of Tardix elsewhere", File("/usr/bin/tardix", 8, 100),
       File("/home/u/src/tardix/build/app/tardix", 9, 400), false},
      {"a removed program that merely ends like ours", File("/usr/bin/tardix", 8, 100),
       File("/tmp/usr/bin/tardix (deleted)", 8, 500), false},
      {"a holder whose file cannot be read", File("/usr/bin/tardix", 8, 100), unreadable, false},
      {"our own file cannot be read", unreadable, File("/usr/bin/tardix", 8, 100), false},
  };
  for (const SameRow& row : rows) EXPECT_EQ(SameProgramFile(row.ours, row.theirs), row.same) << row.what;
}

TEST(ProgramIdentityTest, ReadsRealProcesses) {
  const ProgramFile self = ProgramFileOf("/proc/self/exe");
  ASSERT_TRUE(self.readable) << self.error;
  EXPECT_TRUE(SameProgramFile(self, ProgramFileOf("/proc/" + std::to_string(getpid()) + "/exe")));
  const ProgramFile missing = ProgramFileOf("/proc/999999999/exe");
  EXPECT_FALSE(missing.readable);
  EXPECT_EQ(missing.error, "its program file cannot be read: No such file or directory");
  EXPECT_FALSE(SameProgramFile(self, missing));
}

}  // namespace
}  // namespace tardix
