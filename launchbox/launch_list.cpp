// Parallel edits of the launch list.
#include "launchbox/launch_list.h"

#include <cassert>

namespace tardix {

// Keeps the three vectors in step by making the same change at the same index in each. Replace and
// Remove check the index only by assert, so under NDEBUG the caller alone guarantees the range.
void LaunchList::Append(std::string name, std::string path, std::string factor) {
  names_.push_back(std::move(name));
  paths_.push_back(std::move(path));
  factors_.push_back(std::move(factor));
}

void LaunchList::Replace(std::size_t index, std::string name, std::string path, std::string factor) {
  assert(index < Count());
  names_[index] = std::move(name);
  paths_[index] = std::move(path);
  factors_[index] = std::move(factor);
}

// Later entries move down by one: removing 1 from entries 0, 1, 2 makes the old 2 the new 1.
void LaunchList::Remove(std::size_t index) {
  assert(index < Count());
  const auto at = static_cast<std::ptrdiff_t>(index);
  paths_.erase(paths_.begin() + at);
  factors_.erase(factors_.begin() + at);
  names_.erase(names_.begin() + at);
}

void LaunchList::Clear() {
  names_.clear();
  paths_.clear();
  factors_.clear();
}

}  // namespace tardix
