// Reading and writing the "Calibrated Speed" option in settings.ini.
#include "speed_calibration/calibrated_speed_setting.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/bounded_file_read.h"
#include "platform/file_rewrite.h"
#include "platform/folders.h"
#include "platform/follow_links.h"
#include "platform/ini_text.h"

namespace tardix {
namespace {

// Reads one on/off option out of INI text and puts it back without disturbing the user's other
// lines. Loading hands the text to the shared INI reader and looks the key up in the result.
// Saving works on the raw lines instead, because a map of keys could not give back comments, blank
// lines and order. A save reads the file, builds the whole new text in memory and only then
// rewrites the file. No state is kept between calls, and file access goes through the caller's
// FileOps.
std::string_view Trimmed(std::string_view text) {
  // '\r' counts as a blank so that "[Options]\r" from a file with CRLF line ends is still seen as
  // a header.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The views point into `bytes`, which must outlive them. A final newline opens no further line:
// "a\n" gives one line, "a\n\nb" gives three, the middle one empty.
std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(bytes);
      break;
    }
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

// The section a header line opens ("[Options]" gives "Options"), or none.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trimmed(line);
  // The length is tested first because front() and back() need a character to look at. "[]" passes
  // and names an empty section.
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return Trimmed(line.substr(1, line.size() - 2));
}

// The value of a "key=value" line for `key`, or none.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view key) {
  const size_t equals = line.find('=');
  // The key must match exactly, letter case included. A commented-out ";CalibratedSpeed=true" has
  // ";CalibratedSpeed" before its '=' and so is left alone.
  if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)) != key) return std::nullopt;
  return Trimmed(line.substr(equals + 1));
}

// Folds only A to Z by hand, so the locale has no say: "TRUE" and "1" pass, "yes" and an empty
// value do not.
bool IsTrue(std::string_view value) {
  if (value == "1") return true;
  constexpr std::string_view kTrue = "true";
  if (value.size() != kTrue.size()) return false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i] >= 'A' && value[i] <= 'Z' ? static_cast<char>(value[i] - 'A' + 'a') : value[i];
    if (c != kTrue[i]) return false;
  }
  return true;
}

std::string OptionLine(bool on) { return std::string(kCalibratedSpeedKey) + (on ? "=true" : "=false"); }

}  // namespace

std::optional<platform::ProgramFilePlace> SettingsFilePlace(const platform::UserFolderEnvironment& environment) {
  return platform::ConfigFilePlace(environment, kSettingsFileName);
}

bool ParseCalibratedSpeed(std::string_view bytes) {
  // Read as every settings file is (platform/ini_text.h): the last such
  // key counts, blanks around it go, quotes and comments as QSettings has
  // them.
  const std::map<std::string, std::string> options = platform::ReadIniGroup(bytes, kOptionsSection);
  const auto found = options.find(kCalibratedSpeedKey);
  return found != options.end() && IsTrue(found->second);
}

// Copies the lines in one pass and swaps the option in where its key first stands in "[Options]";
// later lines with the key there are dropped. Turned on, the lines "[Options]",
// "CalibratedSpeed=false", "A=1", "CalibratedSpeed=true" become "[Options]",
// "CalibratedSpeed=true", "A=1".
std::string WithCalibratedSpeed(std::string_view bytes, bool on) {
  const std::vector<std::string_view> lines = Lines(bytes);
  std::vector<std::string> out;
  bool in_options = false;
  bool written = false;
  // Where the option goes when the section holds no key yet: after the
  // section's last line that is not blank.
  std::optional<size_t> section_end;
  for (std::string_view line : lines) {
    if (const std::optional<std::string_view> section = SectionOf(line)) {
      in_options = *section == kOptionsSection;
      out.emplace_back(line);
      // An index into `out`, one past the header, so a section without keys gets the option right
      // below it. When "[Options]" appears twice, the later one moves the place on.
      if (in_options) section_end = out.size();
      continue;
    }
    if (in_options && ValueOf(line, kCalibratedSpeedKey)) {
      if (!written) out.push_back(OptionLine(on));
      written = true;
      section_end = out.size();
      continue;
    }
    out.emplace_back(line);
    // Blank lines do not move the place, so the gap before the next section stays a gap: after
    // "[Options]", "A=1", "" the option goes in at index 2, above the blank line.
    if (in_options && !Trimmed(line).empty()) section_end = out.size();
  }
  if (!written) {
    if (section_end) {
      // The place is kept as an index because an iterator would not survive the growth of `out`.
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(*section_end), OptionLine(on));
    } else {
      // Sets the new section off with one blank line, unless the text is empty or already ends in
      // one.
      if (!out.empty() && !Trimmed(out.back()).empty()) out.emplace_back();
      out.push_back(std::string("[") + kOptionsSection + "]");
      out.push_back(OptionLine(on));
    }
  }
  std::string text;
  // Each line gets a newline, also a last line that came without one.
  for (const std::string& line : out) text += line + "\n";
  return text;
}

LoadedCalibratedSpeed LoadCalibratedSpeed(const std::string& path, platform::FileOps& ops) {
  using Outcome = platform::BoundedFileRead::Outcome;
  const platform::BoundedFileRead file = platform::ReadBoundedFile(path, kLargestSettingsFile, ops);
  switch (file.outcome) {
    case Outcome::kRead:
      return {ParseCalibratedSpeed(file.bytes), std::nullopt};
    case Outcome::kNothingThere:
      return {};
    case Outcome::kUnreadable:
      break;
  }
  // Only kUnreadable gets here. The size in the message is written out by hand and has to follow
  // kLargestSettingsFile (64 << 10 bytes) when that changes.
  return {false, "cannot read " + path + " (not a regular file of at most 64 KiB); Calibrated Speed stays off"};
}

// The steps run from folder to read to link to rewrite, and each failure returns before the next
// step, so the file is not touched until its new text can be built. An empty `folder` skips the
// folder step.
std::optional<std::string> SaveCalibratedSpeed(const std::string& path, const std::string& folder, bool on,
                                               platform::FileOps& ops) {
  const std::string failure = "cannot save Calibrated Speed in " + path;
  if (!folder.empty() && !platform::CreatePrivateFolders(folder, ops)) {
    return failure + ": cannot create the folder " + folder;
  }
  using Outcome = platform::BoundedFileRead::Outcome;
  const platform::BoundedFileRead file = platform::ReadBoundedFile(path, kLargestSettingsFile, ops);
  // The new text is built from the bytes just read; going on without them would lose the user's
  // other lines. A file that is simply not there is no failure and gets created.
  if (file.outcome == Outcome::kUnreadable) return failure + ": the file there cannot be read";
  const std::optional<std::string> target = platform::FollowLinks(path, ops);
  if (!target) return failure + ": a symbolic link there cannot be followed";
  // The optional holds a failure, so an empty one means the file was written.
  const std::optional<platform::RewriteFailure> rewrite =
      platform::RewriteFile(*target, WithCalibratedSpeed(file.bytes, on), ops);
  if (!rewrite) return std::nullopt;
  if (*rewrite == platform::RewriteFailure::kCannotWrite) return failure + ": writing failed";
  return failure + ": the file may not be written";
}

}  // namespace tardix
