#pragma once
// Searching a folded text for many triggers at once: which of them occur anywhere, in one walk
// over the text however many triggers there are, and where one trigger occurs.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dunra {

/// An Aho-Corasick automaton over the added triggers. Each walk marks the triggers that occur in
/// the walked text; marks stay until the search is dropped.
class TriggerSearch {
 public:
  using Trigger = std::uint32_t;

  TriggerSearch();
  /// Adds a non-empty trigger before the first walk; equal triggers get the same id.
  Trigger add(std::u32string_view trigger);
  /// Marks every added trigger that occurs in `text`: time linear in the text.
  void mark_occurring(std::u32string_view text);
  /// Whether some walk saw `trigger`.
  bool occurred(Trigger trigger) const { return nodes_[trigger].seen; }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Node {
    std::uint32_t parent = 0;
    char32_t edge = 0;  // the character from the parent
    std::uint32_t depth = 0;
    std::uint32_t fail = 0;
    std::uint32_t output = kNone;  // this node or the nearest on its fail chain that ends a trigger
    bool ends_trigger = false;
    bool seen = false;
  };
  std::uint32_t child(std::uint32_t node, char32_t c) const;
  std::uint32_t step(std::uint32_t node, char32_t c) const;
  void link();

  std::vector<Node> nodes_;
  std::unordered_map<std::uint64_t, std::uint32_t> edges_;  // (node, character) → child
  bool linked_ = false;
};

/// The start of every occurrence of `pattern` in `text`, overlapping ones included, in order:
/// time linear in both.
std::vector<std::size_t> occurrences(std::u32string_view text, std::u32string_view pattern);

}  // namespace dunra
