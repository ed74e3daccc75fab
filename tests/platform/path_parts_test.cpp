// SplitAtLastSlash and FolderOf: a path cut at its last '/'.
#include "platform/path_parts.h"

#include <gtest/gtest.h>

namespace tardix::platform {
namespace {

TEST(SplitAtLastSlash, FolderKeepsTheSlashNameIsTheRest) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } rows[] = {
      {"", "", ""},
      {"/", "/", ""},
      {"a", "", "a"},
      {"/a", "/", "a"},
      {"a/b", "a/", "b"},
      {"/a/b", "/a/", "b"},
      {"/a/b/", "/a/b/", ""},
      {"//a", "//", "a"},
      {"./a", "./", "a"},
      {"a/..", "a/", ".."},
      {"a\\b", "", "a\\b"},  // a backslash is part of a name
  };
  for (const auto& row : rows) {
    const PathParts parts = SplitAtLastSlash(row.path);
    EXPECT_EQ(parts.folder, row.folder) << '"' << row.path << '"';
    EXPECT_EQ(parts.name, row.name) << '"' << row.path << '"';
  }
}

TEST(FolderOf, IsTheFolderToOpenForAFile) {
  const struct {
    const char* path;
    const char* folder;
  } rows[] = {
      {"", "."},
      {"name", "."},
      {"/", "/"},
      {"/name", "/"},
      {"dir/name", "dir"},
      {"/dir/sub/name", "/dir/sub"},
      {"/dir/sub/", "/dir/sub"},
      {"//name", "/"},
      {"dir//name", "dir/"},
  };
  for (const auto& row : rows) EXPECT_EQ(FolderOf(row.path), row.folder) << '"' << row.path << '"';
}

}  // namespace
}  // namespace tardix::platform
