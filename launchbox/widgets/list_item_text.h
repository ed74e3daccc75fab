// The text the Launchbox's list box shows for an entry's name.
#pragma once

#include <string>

#include <QString>

namespace tardix {

// The most characters an item shows. The list box shows some forty in its
// width; laying out and eliding a name of millions of characters took the
// GUI thread many seconds each time the list was shown.
inline constexpr qsizetype kLongestListItemText = 1000;

// The name decoded (see BytesToDisplay), cut after kLongestListItemText
// characters with "…" appended when it is longer. Only the bytes that can
// make up those characters are decoded. The entry keeps its whole name.
QString ListItemText(const std::string& name);

}  // namespace tardix
