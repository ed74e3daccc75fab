// Making a chain of private folders on a real scratch folder.
#include "platform/folders.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scratch_folder.h"

namespace tardix::platform {
namespace {

namespace fs = std::filesystem;

class CreatePrivateFoldersTest : public ::testing::Test {
 protected:
  // Only builds the path. Nothing here creates the folder, so each test decides whether it is
  // missing or a file stands in its place.
  fs::path config() const { return scratch_.path() / "config"; }

  testing_support::ScratchFolder scratch_{"folders_test"};
};

TEST_F(CreatePrivateFoldersTest, MakesTheMissingChainPrivate) {
  const fs::path deep = config() / "a" / "tardix";
  ASSERT_TRUE(CreatePrivateFolders(deep.string(), SystemFileOps()));
  // The folders in between are checked as well as the last one, since each has to be made private.
  for (const fs::path& made : {config(), config() / "a", deep}) {
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << made;
    // The mask removes the file type but keeps the set-id and sticky bits, so 040700 passes and
    // 042700 does not.
    EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
  }
  // Again: there already, nothing to do, still true.
  EXPECT_TRUE(CreatePrivateFolders(deep.string(), SystemFileOps()));
}

TEST_F(CreatePrivateFoldersTest, FailsOnAFileInTheWayAndLeavesItAlone) {
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the call that meets it.
  std::ofstream(config(), std::ios::binary) << "not a folder";
  EXPECT_FALSE(CreatePrivateFolders((config() / "tardix").string(), SystemFileOps()));
  std::ifstream in(config(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a folder");
  // An empty path names no folder to make and must count as failure, not as nothing to do.
  EXPECT_FALSE(CreatePrivateFolders("", SystemFileOps()));
}

}  // namespace
}  // namespace tardix::platform
