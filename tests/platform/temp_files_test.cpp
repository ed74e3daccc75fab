// Which names are temporary files of a rewrite, and whose.
#include "platform/temp_files.h"

#include <gtest/gtest.h>

namespace tardix::platform {
namespace {

// The last path component gets a leading dot and the suffix ".new-", process id, "-", number. The
// folder part stays as written, so "./sub/" keeps its "./".
TEST(TempFilesTest, NameBesideTheFileInItsFolder) {
  EXPECT_EQ(TempNameBeside("tardix.ini", 42, 0), ".tardix.ini.new-42-0");
  EXPECT_EQ(TempNameBeside("/a/b/real.ini", 7, 3), "/a/b/.real.ini.new-7-3");
  EXPECT_EQ(TempNameBeside("./sub/real.ini", 7, 3), "./sub/.real.ini.new-7-3");
}

// The id must be plain digits from 1 to 2147483647, and the number after it needs at least one
// digit with nothing behind. Signs and spaces, which the C number parsers would partly accept, are
// refused. The base name must match exactly, so ".tardix.ini2.new-42-0" has no owner when asked
// about "tardix.ini".
TEST(TempFilesTest, OwnerIsReadOnlyFromAWholeTempName) {
  const struct {
    const char* entry;
    std::optional<pid_t> owner;
  } rows[] = {
      {".tardix.ini.new-42-0", 42},
      {".tardix.ini.new-2147483647-99", 2147483647},
      {".tardix.ini.new-2147483648-0", std::nullopt},  // beyond any process id
      {".tardix.ini.new-0-0", std::nullopt},
      {".tardix.ini.new--42-0", std::nullopt},
      {".tardix.ini.new-+42-0", std::nullopt},
      {".tardix.ini.new-42--0", std::nullopt},
      {".tardix.ini.new-42-", std::nullopt},
      {".tardix.ini.new-42", std::nullopt},
      {".tardix.ini.new-42-0x", std::nullopt},
      {".tardix.ini.new-4 2-0", std::nullopt},
      {"tardix.ini.new-42-0", std::nullopt},
      {".tardix.ini", std::nullopt},
      {".tardix.ini.old-42-0", std::nullopt},
      {".tardix.ini2.new-42-0", std::nullopt},
      {".real.ini.new-42-0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(TempFileOwner(row.entry, "tardix.ini"), row.owner) << row.entry;
}

}  // namespace
}  // namespace tardix::platform
