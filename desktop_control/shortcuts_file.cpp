// The settings file's text to bindings and back, and its bounded reading.
#include "desktop_control/shortcuts_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <utility>

#include "platform/bounded_file_read.h"
#include "platform/file_rewrite.h"
#include "platform/folders.h"
#include "platform/follow_links.h"
#include "platform/ini_text.h"
#include "platform/path_parts.h"

namespace tardix {
namespace {

// Reads the settings file into bindings with their problems, and writes bindings back among the
// file's other content. Reading and saving share one bounded read and one judgement, NoTextReason,
// but act on it differently: reading falls back on the defaults and reports the reason, while
// saving stops before anything is written. Text that passes goes through ShortcutsFromText, which
// gathers the values first and settles clashes afterwards. This constant ends the reason when the
// defaults stand in.
constexpr char kDefaultsUsed[] = ", so the default keys are used";

ShortcutsFile Defaults() {
  ShortcutsFile file;
  for (const ShortcutBinding& binding : DefaultShortcutBindings()) file.bindings.push_back(binding);
  return file;
}

// Why the file at `path` gives no text, or nothing when `read` holds it.
std::optional<std::string> NoTextReason(const platform::BoundedFileRead& read, const std::string& path,
                                        platform::FileOps& ops) {
  using Outcome = platform::BoundedFileRead::Outcome;
  switch (read.outcome) {
    case Outcome::kRead:
      // Looked for in the bytes read, since a file can be read without fault and still not be
      // text.
      if (read.bytes.find('\0') != std::string::npos) return path + " is not a text file";
      return std::nullopt;
    case Outcome::kNothingThere: {
      // No file, or a link to none, is nothing to say; a folder or a path
      // that may not be looked at (a closed folder on the way) is.
      struct stat info {};
      if (ops.Stat(path.c_str(), &info) != 0) {
        // A name that does not exist, or a path leading through something that is no folder,
        // counts as no file. Other errors leave the switch for the general text at the end.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        break;
      }
      if (S_ISDIR(info.st_mode)) return path + " is a folder";
      return std::nullopt;
    }
    case Outcome::kUnreadable:
      break;
  }
  // The shift turns bytes back into KiB: 64 << 10 is 65536, and 65536 >> 10 prints as 64.
  return path + " cannot be read (not a regular file of at most " + std::to_string(kLargestShortcutsFile >> 10) +
         " KiB that Tardix may read)";
}

}  // namespace

std::optional<platform::ProgramFilePlace> ShortcutsFilePlace(const platform::UserFolderEnvironment& environment) {
  return platform::ConfigFilePlace(environment, kShortcutsFileName);
}

ShortcutsFile ShortcutsFromText(std::string_view text, const std::string& path) {
  const std::map<std::string, std::string> values = platform::ReadIniGroup(text, kShortcutsGroup);
  ShortcutsFile file;
  // Going through the defaults instead of the file's keys fixes the order of the bindings and
  // passes over keys that belong to no action.
  for (const ShortcutBinding& default_binding : DefaultShortcutBindings()) {
    // Stays unset when the key is missing, which gives the default; a key present with an empty
    // value turns the shortcut off.
    std::optional<std::string> value;
    if (auto found = values.find(std::string(SettingsKey(default_binding.action))); found != values.end()) {
      value = found->second;
    }
    std::string problem;
    file.bindings.push_back(BindingFromSetting(default_binding.action, value, problem));
    if (!problem.empty()) file.problems.push_back(problem + " in " + path);
  }
  // Runs after the loop because a default can clash with a user's choice. With
  // StartStop=Ctrl+Alt+Page_Up and no FactorUp key, factor up takes the same keys by default and
  // is switched off, with a problem naming both.
  for (const std::string& clash : SwitchOffClashes(file.bindings)) file.problems.push_back(clash + " in " + path);
  return file;
}

ShortcutsFile ReadShortcutsFile(const std::string& path, platform::FileOps& ops) {
  const platform::BoundedFileRead read = platform::ReadBoundedFile(path, kLargestShortcutsFile, ops);
  // A missing file gives no reason, so it goes on to ShortcutsFromText, where keys that are not
  // found take their defaults without a problem.
  if (const std::optional<std::string> reason = NoTextReason(read, path, ops)) {
    ShortcutsFile file = Defaults();
    file.problems.push_back(*reason + kDefaultsUsed);
    return file;
  }
  return ShortcutsFromText(read.bytes, path);
}

std::optional<std::string> SaveShortcutsFile(const std::string& path, const std::vector<ShortcutBinding>& bindings,
                                             platform::FileOps& ops) {
  // The file is read afresh at saving, so the new values are put into what it holds now and not
  // into what it held at start-up.
  const platform::BoundedFileRead read = platform::ReadBoundedFile(path, kLargestShortcutsFile, ops);
  if (NoTextReason(read, path, ops)) {
    return "the file there cannot be read, and what it holds would be lost";
  }
  std::vector<std::pair<std::string, std::string>> values;
  for (const ShortcutBinding& binding : bindings) {
    // A shortcut that is off is written with an empty value, which keeps it off at the next
    // reading.
    values.emplace_back(std::string(SettingsKey(binding.action)), SettingsValue(binding));
  }
  const std::string text = platform::WithIniValues(read.bytes, kShortcutsGroup, values);
  // The folder comes before the link is followed and the file written, as a first save may find
  // neither folder nor file.
  if (!platform::CreatePrivateFolders(platform::FolderOf(path), ops)) return "its folder cannot be made";
  // From here on the link's target is used, not the path given, so the new text goes to the file
  // the link names.
  const std::optional<std::string> target = platform::FollowLinks(path, ops);
  if (!target) return "the link there leads nowhere it can write";
  const std::optional<platform::RewriteFailure> failure = platform::RewriteFile(*target, text, ops);
  // No failure means saved, and the empty result tells the caller so; the texts in the other
  // returns are reasons that do not name the file.
  if (!failure) return std::nullopt;
  if (*failure == platform::RewriteFailure::kCannotWrite) return "writing it failed";
  return "it may not be written";
}

}  // namespace tardix
