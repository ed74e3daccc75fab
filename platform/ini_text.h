// Reading and editing the text of an INI file as Qt's QSettings (IniFormat)
// writes and reads it, without Qt: the values of one group, and the same
// text with some of them set anew. Pure functions.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tardix::platform {

// The values of the keys in `group` ("[group]" sections; keys before any
// section are in "General"), each as QSettings::value(key).toString() gives
// it, so that a file QSettings wrote, or a user edited for it, reads the same:
// - a line is "key=value"; spaces around the key and the value go; a line
//   without "=" is skipped; ';' outside quotes starts a comment;
// - a backslash before a line end continues the line; a quoted part may
//   span lines;
// - in a value, "..." quotes (keeping spaces and ',;='), and escapes \a \b
//   \f \n \r \t \v \" \' \? \\, \x with hex digits and \ with octal digits
//   (a UTF-16 unit, written as UTF-8) stand for their character; any other
//   escaped character is dropped, as QSettings drops it;
// - a value of two or more items (an unquoted ',') is a list: "" here, as
//   QSettings gives no text for it; "@Invalid()" is ""; "@String(x)" is x;
//   "@@x" is "@x";
// - section and key names undo QSettings' %XX escapes; a later value of a
//   key replaces an earlier one, also from a later section of the same name.
// Other bytes (UTF-8 or not) are kept as they are. A UTF-8 byte order mark
// at the start is skipped.
std::map<std::string, std::string> ReadIniGroup(std::string_view text, std::string_view group);

// How QSettings writes `value`: as it is when it reads back the same, else
// quoted with \" \\ and control characters escaped ("@" first doubled).
std::string IniValueText(std::string_view value);

// `text` with each of `values` (key and value) set in `group`: every line
// that sets one of those keys in a section of that name goes, the new lines
// follow the group's first section header, or a new section at the end when
// there is none. Every other line (comments, other keys and groups) stays as
// it was, byte for byte. Keys must be plain names (letters, digits, '_').
std::string WithIniValues(std::string_view text, std::string_view group,
                          const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace tardix::platform
