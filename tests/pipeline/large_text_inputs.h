#pragma once
// Inputs that make the dictionary and snippet steps slow when their time grows with the text
// times the list: large lists, long triggers and texts of near matches. Shared by the unit tests
// (which compare two sizes) and the benchmarks (which print the time).
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/records.h"

namespace dunra {

/// Entries "slovo<i>" → "Slovo<i>", as correction learning and a service's list fill a dictionary.
inline std::vector<DictEntry> numbered_dictionary(std::size_t entries) {
  std::vector<DictEntry> out;
  out.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) out.push_back({fmt::format("slovo{}", i), fmt::format("Slovo{}", i)});
  return out;
}

/// A text of `words` words that are in no entry of numbered_dictionary: each one is looked up in
/// vain.
inline std::string words_in_no_entry(std::size_t words) {
  std::string out;
  for (std::size_t i = 0; i < words; ++i) out += fmt::format("jiné{} ", i);
  return out;
}

/// Snippets "zkratka<i>" → "Rozvinutí <i>".
inline std::vector<Snippet> numbered_snippets(std::size_t snippets) {
  std::vector<Snippet> out;
  out.reserve(snippets);
  for (std::size_t i = 0; i < snippets; ++i) out.push_back({fmt::format("zkratka{}", i), fmt::format("Rozvinutí {}", i)});
  return out;
}

/// A trigger of `chars` characters, all separators but the last, so every character of a text
/// of separators is a place where it may begin.
inline std::string long_trigger(std::size_t chars) { return std::string(chars - 1, '-') + "x"; }

/// About `chars` characters of near matches of long_trigger(trigger_chars) (each differs in its
/// last character), then a blank and the trigger itself once.
inline std::string near_matches(std::size_t trigger_chars, std::size_t chars) {
  std::string out;
  const std::string near = std::string(trigger_chars - 1, '-') + "y";
  while (out.size() + near.size() < chars) out += near;
  return out + " " + long_trigger(trigger_chars);
}

/// The shortest of a few runs of `step`, in seconds: a machine busy with other work stretches
/// single runs, not every one of them.
template <class Step>
double shortest_run(Step&& step, int runs = 5) {
  double best = 1e9;
  for (int k = 0; k < runs; ++k) {
    auto started = std::chrono::steady_clock::now();
    step();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  return best;
}

}  // namespace dunra
