// The slow-down factor's range, and the strict reading of a factor typed on
// a command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tardix {

// The factor runs from 0 (no load) to 98: the track bar's range, and the
// most the load generator is given. 98, not 100, because the track bar has
// always ended there; the properties dialog stores factors up to 100, and a
// launch holds them to 98.
inline constexpr int32_t kMinimumFactor = 0;
inline constexpr int32_t kMaximumFactor = 98;

// The factor's page step: what Page Up / Page Down move the track bar by,
// and what one press of the Factor up or down shortcut does likewise. Each
// step visibly changes the speed (2 % of the real clock); a held key's
// repeat crosses the range in about two seconds.
inline constexpr int32_t kFactorPageStep = 2;

// Reads `text` as a factor: decimal digits only (leading zeros allowed),
// naming a whole number from kMinimumFactor to kMaximumFactor. Anything
// else gives none: a sign, blanks, a fraction, trailing characters, an
// empty text, a number out of range. The launch list keeps its lenient
// TextToFactor; this is for input that should be refused when it is wrong.
std::optional<int32_t> StrictFactor(std::string_view text);

}  // namespace tardix
