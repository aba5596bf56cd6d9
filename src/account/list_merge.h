#pragma once
// The union of a local list and the service's list by exact pair, in time linear in both.
#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/records.h"

namespace dunra {

using MergeKey = std::pair<std::string_view, std::string_view>;

inline MergeKey merge_key(const DictEntry& entry) { return {entry.from, entry.to}; }
inline MergeKey merge_key(const Snippet& snippet) { return {snippet.trigger, snippet.expansion}; }

struct MergeKeyHash {
  std::size_t operator()(const MergeKey& key) const {
    std::size_t first = std::hash<std::string_view>{}(key.first);
    std::size_t second = std::hash<std::string_view>{}(key.second);
    return first ^ (second + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
  }
};

/// The entries of `server`, in its order, that `list` does not hold (both texts equal byte for
/// byte), each once; the list's own duplicates stay its own. Nothing is trimmed or reordered.
template <class T>
std::vector<T> entries_not_in(const std::vector<T>& list, const std::vector<T>& server) {
  std::unordered_set<MergeKey, MergeKeyHash> held;
  held.reserve(list.size() + server.size());
  for (const T& entry : list) held.insert(merge_key(entry));
  std::vector<T> added;
  for (const T& entry : server) {
    if (held.insert(merge_key(entry)).second) added.push_back(entry);
  }
  return added;
}

}  // namespace dunra
