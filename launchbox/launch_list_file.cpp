// Reading the launch list file whole but bounded, and rewriting it whole.
#include "launchbox/launch_list_file.h"

#include "launchbox/launch_list_format.h"
#include "platform/bounded_file_read.h"
#include "platform/file_rewrite.h"
#include "platform/follow_links.h"

namespace tardix {

// Loading reads the file within a size bound and parses its bytes; saving checks the fields,
// resolves links, then formats the list and rewrites the file. Failures come back as message text.
// The shorter variants pass the file name as the shown name too, which goes only into messages.
std::string CannotOpenFileMessage(const std::string& file_name) {
  return "Cannot open file " + file_name;
}

std::string CannotCreateFileMessage(const std::string& file_name) {
  return "Cannot create file " + file_name;
}

std::string CannotStoreLineBreakMessage(const std::string& file_name) {
  return "Cannot store a name or path holding a line break in file " + file_name;
}

LoadedLaunchList LoadLaunchList(const std::string& file_name, platform::FileOps& ops) {
  return LoadLaunchListFrom(file_name, file_name, ops);
}

LoadedLaunchList LoadLaunchListFrom(const std::string& file_name, const std::string& shown_name,
                                    platform::FileOps& ops) {
  using Outcome = platform::BoundedFileRead::Outcome;
  const platform::BoundedFileRead file = platform::ReadBoundedFile(file_name, kLargestLaunchListFile, ops);
  switch (file.outcome) {
    case Outcome::kRead:
      return {ParseLaunchList(file.bytes), std::nullopt};
    // An empty list with no error, so a first start without a file does not count as a failure.
    case Outcome::kNothingThere:
      return {};
    // Leaves the switch for the error return below it, which hands back an empty list, not a
    // partly read one.
    case Outcome::kUnreadable:
      break;
  }
  return {LaunchList(), CannotOpenFileMessage(shown_name)};
}

std::optional<std::string> SaveLaunchList(const LaunchList& list, const std::string& file_name,
                                          platform::FileOps& ops) {
  return SaveLaunchListTo(list, file_name, file_name, ops);
}

std::optional<std::string> SaveLaunchListTo(const LaunchList& list, const std::string& file_name,
                                            const std::string& shown_name, platform::FileOps& ops) {
  // Comes before any file call, so a refused list leaves the stored file as it was.
  if (HoldsLineBreak(list)) return CannotStoreLineBreakMessage(shown_name);
  const std::optional<std::string> target = platform::FollowLinks(file_name, ops);
  if (!target) return CannotCreateFileMessage(shown_name);
  const std::optional<platform::RewriteFailure> failure =
      platform::RewriteFile(*target, FormatLaunchList(list), ops);
  // An empty optional means the rewrite succeeded.
  if (!failure) return std::nullopt;
  // This message names no file; any other kind of failure gets the create message below.
  if (*failure == platform::RewriteFailure::kCannotWrite) return std::string(kStreamWriteErrorMessage);
  return CannotCreateFileMessage(shown_name);
}

}  // namespace tardix
