#pragma once
// The records of the three list files.
#include <cstdint>
#include <string>

namespace dunra {

struct DictEntry {
  std::string from;
  std::string to;
  bool operator==(const DictEntry&) const = default;
};

struct Snippet {
  std::string trigger;
  std::string expansion;
  bool operator==(const Snippet&) const = default;
};

struct HistEntry {
  std::string id;
  std::string text;
  std::int64_t ts = 0;  // Unix seconds
  bool operator==(const HistEntry&) const = default;
};

}  // namespace dunra
