#pragma once
// The union of a local list and the service's list by exact pair.
#include <algorithm>
#include <vector>

namespace dunra {

/// Appends each entry of `server`, in its order, that `list` does not hold yet (both texts equal
/// byte for byte; entries appended before count). Nothing is removed, trimmed or reordered.
template <class T>
void add_new_entries(std::vector<T>& list, const std::vector<T>& server) {
  for (const T& entry : server) {
    if (std::ranges::find(list, entry) == list.end()) list.push_back(entry);
  }
}

}  // namespace dunra
