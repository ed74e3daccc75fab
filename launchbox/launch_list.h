// The launch list in memory: three parallel lists of byte strings, entry i
// being element i of each. Every operation changes all three at one index,
// so they always have the same count.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tardix {

class LaunchList {
 public:
  // Names, paths and factor texts hold the bytes they were given (from the
  // file or the dialog) unchanged; nothing here decodes or validates them.
  // NameList: the entries' names, which ListBox1 shows in the same order.
  const std::vector<std::string>& NameList() const { return names_; }
  // PathList: the entries' program paths.
  const std::vector<std::string>& PathList() const { return paths_; }
  // FactorList: the entries' slow-down factors as text (FactorToText,
  // TextToFactor), kept as read until the entry is stored again.
  const std::vector<std::string>& FactorList() const { return factors_; }
  std::size_t Count() const { return names_.size(); }

  void Append(std::string name, std::string path, std::string factor);
  // Puts a new entry in place of the one at `index` (< Count()).
  void Replace(std::size_t index, std::string name, std::string path, std::string factor);
  // Deletes the entry at `index` (< Count()).
  void Remove(std::size_t index);
  void Clear();

 private:
  std::vector<std::string> names_;
  std::vector<std::string> paths_;
  std::vector<std::string> factors_;
};

}  // namespace tardix
