// Telling this program from another by the program file of its process.
#include "app/program_identity.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_folder.h"

namespace tardix {
namespace {

// The fields are, in order: readable, path, device, inode, error text and link count. One link
// means that the file still has a name on disk.
ProgramFile File(const char* path, dev_t device, ino_t inode) { return {true, path, device, inode, "", 1}; }
// A file removed (or replaced) on disk since its process started.
ProgramFile Removed(const char* path, dev_t device, ino_t inode) { return {true, path, device, inode, "", 0}; }

// The two sides have separate roles: ours is the file of the start that is deciding, theirs that
// of the process it compares itself with.
struct SameRow {
  const char* what;
  ProgramFile ours;
  ProgramFile theirs;
  bool same;
};

TEST(ProgramIdentityTest, SameProgramFile) {
  const ProgramFile unreadable{false, "", 0, 0, "its program file cannot be read: Permission denied", 0};
  // Two ways to be the same are pinned here. Device and inode agree, whatever the path; or theirs
  // has no links left and its path is ours plus one " (deleted)". In the upgrade row inodes 200
  // and 100 differ, but the second way holds. The impostor row has the same path text with one
  // link, so it fails, and a doubled suffix fails because taking one off still leaves "tardix
  // (deleted)".
  const SameRow rows[] = {
      {"the same file", File("/usr/bin/tardix", 8, 100), File("/usr/bin/tardix", 8, 100), true},
      {"the same file reached by another path", File("/usr/bin/tardix", 8, 100), File("/bin/tardix", 8, 100), true},
      {"replaced on disk since the other started (an upgrade)", File("/usr/bin/tardix", 8, 200),
       Removed("/usr/bin/tardix (deleted)", 8, 100), true},
      {"an impostor: a file named 'tardix (deleted)' beside ours, still there", File("/usr/bin/tardix", 8, 100),
       File("/usr/bin/tardix (deleted)", 8, 500), false},
      {"a removed file that had another path", File("/usr/bin/tardix", 8, 100),
       Removed("/usr/local/bin/tardix (deleted)", 8, 600), false},
      {"a removed file whose path only ends like ours", File("/usr/bin/tardix", 8, 100),
       Removed("/usr/bin/tardix-old (deleted)", 8, 600), false},
      {"a removed impostor named 'tardix (deleted)'", File("/usr/bin/tardix", 8, 100),
       Removed("/usr/bin/tardix (deleted) (deleted)", 8, 500), false},
      {"a file with no links and no such suffix", File("/usr/bin/tardix", 8, 100), Removed("/usr/bin/tardix", 8, 700),
       false},
      {"another program", File("/usr/bin/tardix", 8, 100), File("/usr/bin/python3.11", 8, 300), false},
      {"another program of the same inode number on another file system", File("/usr/bin/tardix", 8, 100),
       File("/home/u/tardix-copy", 9, 100), false},
      {"another build of Tardix elsewhere", File("/usr/bin/tardix", 8, 100),
       File("/home/u/src/tardix/build/app/tardix", 9, 400), false},
      {"a removed program that merely ends like ours", File("/usr/bin/tardix", 8, 100),
       Removed("/tmp/usr/bin/tardix (deleted)", 8, 500), false},
      {"a holder whose file cannot be read", File("/usr/bin/tardix", 8, 100), unreadable, false},
      {"our own file cannot be read", unreadable, File("/usr/bin/tardix", 8, 100), false},
  };
  for (const SameRow& row : rows) EXPECT_EQ(SameProgramFile(row.ours, row.theirs), row.same) << row.what;
}

TEST(ProgramIdentityTest, ReadsRealProcesses) {
  const ProgramFile self = ProgramFileOf("/proc/self/exe");
  ASSERT_TRUE(self.readable) << self.error;
  EXPECT_TRUE(SameProgramFile(self, ProgramFileOf("/proc/" + std::to_string(getpid()) + "/exe")));
  // Linux process numbers stay far below this one, so the entry cannot exist and the read must
  // fail.
  const ProgramFile missing = ProgramFileOf("/proc/999999999/exe");
  EXPECT_FALSE(missing.readable);
  EXPECT_EQ(missing.error, "its program file cannot be read: No such file or directory");
  EXPECT_FALSE(SameProgramFile(self, missing));
}

// A process running `program` (a copy of sleep(1)) until the end of the
// test; its program file as the one-window check reads it.
class Sleeper {
 public:
  // After fork both processes run this code: the parent keeps the child's number, and the child,
  // seeing 0, turns into the program. The argument "30" makes it end by itself after 30 seconds
  // should the destructor never run.
  explicit Sleeper(const std::filesystem::path& program) {
    pid_ = fork();
    if (pid_ == 0) {
      execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
      // Reached only if the exec failed. _exit leaves at once, without running the exit handlers
      // or flushing the buffers copied from the test process.
      _exit(127);
    }
  }
  ~Sleeper() {
    // After a failed fork pid_ is -1, and kill(-1, ...) would signal every process this user may
    // signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Collects the killed child, which would otherwise remain as a zombie.
    waitpid(pid_, nullptr, 0);
  }
  // A copy would kill and wait for the same process number a second time.
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;

  // Once it has started the program (the exec is done): its file.
  ProgramFile File(const std::filesystem::path& program) const {
    const std::string link = "/proc/" + std::to_string(pid_) + "/exe";
    // Up to 400 tries with 5 ms between them, so about 2 seconds.
    for (int i = 0; i < 400; ++i) {
      const ProgramFile file = ProgramFileOf(link);
      // Until the exec, the link still names the test's own binary. Comparing only the folder also
      // accepts the path once " (deleted)" has been added to it.
      if (file.readable && file.path.rfind(program.parent_path().string(), 0) == 0) return file;
      usleep(5000);
    }
    return ProgramFileOf(link);
  }

 private:
  pid_t pid_ = -1;
};

TEST(ProgramIdentityTest, TellsRealProcessesOfCopiesImpostorsAndUpgradesApart) {
  namespace fs = std::filesystem;
  // Declared before the sleepers, so it is destroyed after they have been killed and collected.
  testing_support::ScratchFolder folder("tardix-identity");
  const fs::path ours_path = folder.path() / "tardix";
  const fs::path impostor_path = folder.path() / "tardix (deleted)";
  const fs::path elsewhere = folder.path() / "elsewhere";
  fs::create_directory(elsewhere);
  // Three files with equal contents but separate inodes, so equal bytes alone must not make two
  // programs the same.
  for (const fs::path& copy : {ours_path, impostor_path, elsewhere / "tardix"}) {
    fs::copy_file("/bin/sleep", copy);
    fs::permissions(copy, fs::perms::owner_all);
  }

  const Sleeper first(ours_path);
  const ProgramFile first_file = first.File(ours_path);
  ASSERT_TRUE(first_file.readable) << first_file.error;
  EXPECT_EQ(first_file.path, ours_path.string());
  EXPECT_GE(first_file.links, 1u);

  {
    const Sleeper second(ours_path);
    EXPECT_TRUE(SameProgramFile(second.File(ours_path), first_file)) << "the same file";
  }
  {
    // A file that is still there and only named like a removed one.
    const Sleeper impostor(impostor_path);
    const ProgramFile impostor_file = impostor.File(impostor_path);
    ASSERT_TRUE(impostor_file.readable) << impostor_file.error;
    EXPECT_EQ(impostor_file.path, impostor_path.string());
    EXPECT_FALSE(SameProgramFile(first_file, impostor_file)) << "the impostor passed as this program";
  }
  {
    const Sleeper other(elsewhere / "tardix");
    EXPECT_FALSE(SameProgramFile(first_file, other.File(elsewhere / "tardix"))) << "a copy in another place";
  }

  // An upgrade: a new file renamed over the first one's path. The first
  // process now runs a file with no links, named "... (deleted)".
  const fs::path upgrade = folder.path() / "tardix.new";
  fs::copy_file("/bin/sleep", upgrade);
  fs::permissions(upgrade, fs::perms::owner_all);
  // The rename gives the path to the new inode, while the old one lives on without a name because
  // the first process still runs it. Writing into the old file instead would keep its inode, and
  // Linux refuses that for a running program.
  fs::rename(upgrade, ours_path);
  const Sleeper after_upgrade(ours_path);
  const ProgramFile upgraded = after_upgrade.File(ours_path);
  // Read again, because first_file still holds the path and link count from before the rename.
  const ProgramFile running = first.File(ours_path);
  EXPECT_EQ(running.path, ours_path.string() + " (deleted)");
  EXPECT_EQ(running.links, 0u);
  EXPECT_TRUE(SameProgramFile(upgraded, running)) << "the Tardix started before the upgrade";
}

}  // namespace
}  // namespace tardix
