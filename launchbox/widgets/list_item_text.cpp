// A name cut to what a list box item can show.
#include "launchbox/widgets/list_item_text.h"

#include "launchbox/widgets/byte_text.h"

namespace tardix {
namespace {

// A UTF-8 character takes at most 4 bytes, and a byte that is not valid
// there decodes to one replacement character, so this many bytes always
// give more characters than an item shows.
constexpr std::size_t kBytesForAnItem = 4 * static_cast<std::size_t>(kLongestListItemText) + 4;

}  // namespace

QString ListItemText(const std::string& name) {
  if (name.size() <= static_cast<std::size_t>(kLongestListItemText)) return BytesToDisplay(name);
  QString text = BytesToDisplay(name.substr(0, std::min(name.size(), kBytesForAnItem)));
  if (text.size() <= kLongestListItemText) return text;
  qsizetype cut = kLongestListItemText;
  if (text.at(cut - 1).isHighSurrogate()) --cut;  // keep a pair whole
  text.truncate(cut);
  return text + QChar(0x2026);
}

}  // namespace tardix
