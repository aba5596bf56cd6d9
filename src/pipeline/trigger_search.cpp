#include "pipeline/trigger_search.h"

#include <algorithm>
#include <numeric>

namespace dunra {

namespace {

std::uint64_t edge_key(std::uint32_t node, char32_t c) { return (std::uint64_t{node} << 32) | c; }

}  // namespace

TriggerSearch::TriggerSearch() : nodes_(1) {}

std::uint32_t TriggerSearch::child(std::uint32_t node, char32_t c) const {
  auto it = edges_.find(edge_key(node, c));
  return it == edges_.end() ? kNone : it->second;
}

TriggerSearch::Trigger TriggerSearch::add(std::u32string_view trigger) {
  std::uint32_t node = 0;
  for (char32_t c : trigger) {
    std::uint32_t next = child(node, c);
    if (next == kNone) {
      next = static_cast<std::uint32_t>(nodes_.size());
      nodes_.push_back({.parent = node, .edge = c, .depth = nodes_[node].depth + 1});
      edges_.emplace(edge_key(node, c), next);
    }
    node = next;
  }
  nodes_[node].ends_trigger = true;
  return node;
}

// Fail links by depth: a node's fail target is shallower, so it is linked first.
void TriggerSearch::link() {
  std::vector<std::uint32_t> order(nodes_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return nodes_[a].depth < nodes_[b].depth; });
  for (std::uint32_t node : order) {
    if (node == 0) continue;
    Node& n = nodes_[node];
    n.fail = n.depth == 1 ? 0 : step(nodes_[n.parent].fail, n.edge);
    n.output = n.ends_trigger ? node : nodes_[n.fail].output;
  }
  linked_ = true;
}

std::uint32_t TriggerSearch::step(std::uint32_t node, char32_t c) const {
  for (;;) {
    std::uint32_t next = child(node, c);
    if (next != kNone) return next;
    if (node == 0) return 0;
    node = nodes_[node].fail;
  }
}

void TriggerSearch::mark_occurring(std::u32string_view text) {
  if (!linked_) link();
  std::uint32_t node = 0;
  for (char32_t c : text) {
    node = step(node, c);
    // A seen node's whole output chain was marked with it, so the walk along it stops there.
    for (std::uint32_t out = nodes_[node].output; out != kNone && !nodes_[out].seen;
         out = nodes_[nodes_[out].fail].output) {
      nodes_[out].seen = true;
    }
  }
}

std::vector<std::size_t> occurrences(std::u32string_view text, std::u32string_view pattern) {
  std::vector<std::size_t> starts;
  if (pattern.empty() || pattern.size() > text.size()) return starts;
  // Knuth-Morris-Pratt: border[k] is the longest proper border of the pattern's first k + 1.
  std::vector<std::size_t> border(pattern.size(), 0);
  for (std::size_t k = 1, length = 0; k < pattern.size(); ++k) {
    while (length > 0 && pattern[k] != pattern[length]) length = border[length - 1];
    if (pattern[k] == pattern[length]) ++length;
    border[k] = length;
  }
  for (std::size_t k = 0, matched = 0; k < text.size(); ++k) {
    while (matched > 0 && text[k] != pattern[matched]) matched = border[matched - 1];
    if (text[k] == pattern[matched]) ++matched;
    if (matched == pattern.size()) {
      starts.push_back(k + 1 - pattern.size());
      matched = border[matched - 1];
    }
  }
  return starts;
}

}  // namespace dunra
