// Taking a path apart at its last '/'. Plain string work: no file is looked
// at, nothing is resolved, and "." or ".." are names like any other.
#pragma once

#include <string>
#include <string_view>

namespace tardix::platform {

// A path cut after its last '/'. Both parts view the path they were cut
// from, which must outlive them.
struct PathParts {
  std::string_view folder;  // up to and including the last '/'; empty when there is none
  std::string_view name;    // everything after it; empty for a path ending in '/'
};

// "/a/b" gives {"/a/", "b"}, "a" gives {"", "a"}, "/a/b/" gives {"/a/b/", ""}.
PathParts SplitAtLastSlash(std::string_view path);

// The folder to open for the file at `path`: "dir/sub" for "dir/sub/name",
// "/" for "/name", "." for a bare "name".
std::string FolderOf(std::string_view path);

// `name` in `folder`, with one '/' between them: "/a/b" for "/a" or "/a/"
// and "b"; `name` alone for an empty folder.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace tardix::platform
