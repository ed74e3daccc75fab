// The bytes of the launch list file and the lists they hold: all names, then
// all paths, then all factor texts, one per line. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "launchbox/launch_list.h"

namespace tardix {

// The file's lines exist only inside these functions; no list of them is
// kept beside the launch list.
//
// Splits file bytes into lines. A line ends at CR LF, CR or LF (LF CR is two
// ends, with an empty line between); a last line without an end counts; a
// NUL byte ends the text. Other bytes are kept as they are.
std::vector<std::string> SplitLines(std::string_view bytes);

// n = lines / 3 entries: names from lines 0..n-1, paths from n..2n-1,
// factor texts from 2n..3n-1. Any one or two lines after those are dropped.
LaunchList ListFromLines(const std::vector<std::string>& lines);

// SplitLines then ListFromLines.
LaunchList ParseLaunchList(std::string_view bytes);

// Every name, then every path, then every factor text, each line ending in
// CR LF. An empty list gives no bytes.
std::string FormatLaunchList(const LaunchList& list);

// True when `field` holds a CR or an LF. Such a field cannot be stored: its
// line would be read back as two, which shifts every block after it.
bool HoldsLineBreak(std::string_view field);

// True when any name, path or factor text of `list` holds a line break.
bool HoldsLineBreak(const LaunchList& list);

}  // namespace tardix
