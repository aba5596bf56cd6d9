#pragma once
// The embedded page assets: every file of the front-end folder (build/dist) as one Brotli stream under its path ("/menu.html"),
// in a hash table laid out at build time. Constant data; safe from any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/page_asset.h"
#include "support/result.h"

namespace dunra {

struct AssetSlot {
  std::string_view key;  // empty: a free slot
  std::span<const std::uint8_t> data;
};

/// FNV-1a, 64 bits: the hash the build step lays the slots out with.
std::uint64_t asset_key_hash(std::string_view key);

class AssetTable {
 public:
  /// `slots` has a power-of-two size, each key at its hash's slot or after it (linear probing).
  explicit AssetTable(std::span<const AssetSlot> slots) : slots_(slots) {}

  /// The stored stream of exactly `key`; nullopt when no entry has it.
  std::optional<std::span<const std::uint8_t>> find(std::string_view key) const;
  /// The decompressed bytes, afresh on every call; an error for a missing key or a bad stream.
  Result<std::string> get(std::string_view key) const;
  std::vector<std::string_view> keys() const;

 private:
  std::span<const AssetSlot> slots_;
};

/// The table compiled into the program.
const AssetTable& embedded_assets();

/// Decodes one whole Brotli stream; truncated input and bytes after the stream are errors.
Result<std::string> brotli_decode(std::span<const std::uint8_t> stream);

/// The keys that may answer a request path of the application's origin, in the order tried: the
/// percent-decoded path without one trailing "/" ("index.html" when empty), then with ".html",
/// then with "/index.html", and last "/index.html".
std::vector<std::string> resolve_candidates(std::string_view request_path);
/// The key that answers `request_path`: the first candidate the table has.
std::string resolve(const AssetTable& table, std::string_view request_path);
std::string_view asset_mime_type(std::string_view key);
/// The answer to a request: the first candidate that exists and decodes, with its type.
std::optional<Asset> serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace dunra
