// The median of a bench's samples: the upper middle one for an even count.
#pragma once

#include <algorithm>
#include <vector>

namespace tardix::bench {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace tardix::bench
