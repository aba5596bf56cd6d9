#pragma once
// Throwaway minisign key pairs and signatures made by Debian's `minisign` tool at test time.
#include <filesystem>
#include <string>

namespace dunra {

struct MinisignKeys {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;  // without a password
  std::string public_text;            // the public-key file
  std::string pubkey_setting;         // that file Base64-encoded in one line, as the build takes it
};

/// A new key pair in `dir`; throws when the tool fails.
MinisignKeys make_minisign_keys(const std::filesystem::path& dir);

/// The signature file's text for `file`: the tool's default ("ED", over the BLAKE2b hash) or,
/// with `legacy`, "Ed" over the file itself. Throws when the tool fails.
std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, bool legacy = false,
                          const std::string& trusted_comment = "timestamp:0\tfile:update.tar.gz");

/// Standard Base64 with padding, in one line.
std::string base64_line(const std::string& bytes);

}  // namespace dunra
