// SplitAtLastSlash, FolderOf and JoinPath: a path cut at its last '/', and
// a name put into a folder.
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

TEST(JoinPath, PutsOneSlashBetweenFolderAndName) {
  const struct {
    const char* folder;
    const char* name;
    const char* path;
  } rows[] = {
      {"/a", "b", "/a/b"},
      {"/a/", "b", "/a/b"},
      {"/", "b", "/b"},
      {"a", "b", "a/b"},
      {"", "b", "b"},  // no folder: the name alone, not "/b"
      {"/a", "", "/a/"},
      {"/a//", "b", "/a//b"},  // only a missing slash is added; none is taken away
  };
  for (const auto& row : rows) {
    EXPECT_EQ(JoinPath(row.folder, row.name), row.path) << row.folder << " + " << row.name;
  }
}

}  // namespace
}  // namespace tardix::platform
