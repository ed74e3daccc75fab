// ApplicationNameFromPath: the name Add proposes.
#include "launchbox/application_name.h"

#include <gtest/gtest.h>

namespace tardix {
namespace {

// Runs a table of paths through ApplicationNameFromPath. The rows fix that only a slash ends the
// folder and that a dot counts only after it: "/opt/app.d/run" stays "run", while ".profile" is
// all extension.
TEST(ApplicationNameFromPathTest, DropsFolderAndLastExtension) {
  const struct {
    const char* what;
    const char* path;
    const char* name;
  } rows[] = {
      {"OneExtension", "/usr/local/bin/edit.exe", "edit"},
      {"OnlyLastExtensionCut", "/opt/tool.beta.exe", "tool.beta"},
      {"NoDotStaysWhole", "/bin/ed", "ed"},
      {"DotInFolderIgnored", "/opt/app.d/run", "run"},
      {"NoFolder", "game.sh", "game"},
      {"HiddenFileLosesAll", "/home/u/.profile", ""},
      {"TrailingDot", "/x/name.", "name"},
      {"BackslashIsNoSeparator", "/x/a\\b.exe", "a\\b"},
      {"ColonIsNoSeparator", "/x/c:d.sh", "c:d"},
      {"BytesKept", "/x/\xe9t\xe9.bin", "\xe9t\xe9"},
      {"EndsInSlash", "/x/", ""},
  };
  // EXPECT_EQ lets the loop go on after a failing row, and the label tells which one it was.
  for (const auto& row : rows) EXPECT_EQ(ApplicationNameFromPath(row.path), row.name) << row.what;
}

}  // namespace
}  // namespace tardix
