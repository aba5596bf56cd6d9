#pragma once
// minisign public keys and signatures, and the check of a file against them (libsodium,
// Ed25519). Both signature algorithms of the format are accepted: "Ed" signs the file itself,
// "ED" its BLAKE2b-512 hash. The trusted comment's global signature is checked as the minisign
// tool does. Values; any thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.h"

namespace dunra::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class Algorithm { Ed, ED };

struct Signature {
  Algorithm algorithm = Algorithm::ED;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

/// The text of a public-key file: an untrusted-comment line and the Base64 key line, each ended
/// by a newline (the last one may be missing). Any other line is refused.
Result<PublicKey> parse_public_key(std::string_view file_text);

/// The text of a signature file: untrusted comment, Base64 signature, trusted comment, Base64
/// global signature. Any other line is refused, and so is an unknown algorithm.
Result<Signature> parse_signature(std::string_view file_text);

/// Decodes standard Base64 with padding, without line breaks or blanks.
Result<std::string> decode_base64(std::string_view text);

/// Checks `file` against `signature` made by `key`: the same key id, the file's signature and
/// the trusted comment's global signature. The error says which part failed.
Result<void> verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file);

}  // namespace dunra::minisign
