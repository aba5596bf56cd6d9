#pragma once
// Semantic versions (semver 2.0.0): parsing and precedence. Build metadata is kept but does not
// take part in the order. Values; any thread.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace dunra {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // the dot-separated pre-release identifiers; empty for a release
  std::string build;

  /// Precedence: numbers first, then a release above its pre-releases, then the identifiers one
  /// by one (numeric ones by value and below alphanumeric ones, a shorter list lower).
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

/// "1.2.3", "1.2.3-rc.1", "1.2.3+build.5"; no leading zeros, no blanks. The error names the text.
Result<SemVer> parse_semver(std::string_view text);

}  // namespace dunra
