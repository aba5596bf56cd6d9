#include "support/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include <fmt/format.h>

namespace dunra::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Lines ended by "\n" (the last may lack it); a "\r" before the "\n" belongs to the line end, as
// the minisign tool reads it.
std::vector<std::string_view> file_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// One Base64 line that must decode to exactly `size` bytes.
Result<std::string> decode_record(std::string_view line, std::size_t size, std::string_view what) {
  auto bytes = decode_base64(line);
  if (!bytes) return fail(fmt::format("the {} is not valid Base64", what));
  if (bytes->size() != size) return fail(fmt::format("the {} has {} bytes instead of {}", what, bytes->size(), size));
  return bytes;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::string_view from) {
  std::memcpy(to.data(), from.data(), N);
}

std::string key_id_text(const KeyId& id) {
  std::string text;
  for (auto it = id.rbegin(); it != id.rend(); ++it) text += fmt::format("{:02X}", *it);  // as the tool prints it
  return text;
}

Result<void> verify_whole_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& file) {
  auto unreadable = [] { return fail(fmt::format("the signed file cannot be read: {}", std::strerror(errno))); };
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unreadable();
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    auto error = unreadable();
    close(fd);
    return error;
  }
  auto size = static_cast<std::size_t>(st.st_size);
  const unsigned char* data = reinterpret_cast<const unsigned char*>("");
  void* mapped = MAP_FAILED;
  if (size > 0) {
    mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
      auto error = unreadable();
      close(fd);
      return error;
    }
    data = static_cast<const unsigned char*>(mapped);
  }
  bool valid = crypto_sign_verify_detached(sig.signature.data(), data, size, key.key.data()) == 0;
  if (mapped != MAP_FAILED) munmap(mapped, size);
  close(fd);
  if (!valid) return fail("the signature does not match the file");
  return {};
}

Result<void> verify_file_hash(const PublicKey& key, const Signature& sig, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("the signed file cannot be read");
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (in.bad()) return fail("the signed file cannot be read");
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  if (crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.key.data()) != 0) {
    return fail("the signature does not match the file");
  }
  return {};
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return fail("libsodium could not be initialised");
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  int rc = sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                             nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
  if (rc != 0 || end != text.data() + text.size()) return fail("not valid Base64");
  out.resize(length);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view file_text) {
  auto lines = file_lines(file_text);
  if (lines.size() != 2) return fail("a public key has two lines");
  if (!lines[0].starts_with(kUntrusted)) return fail("the public key's first line is not an untrusted comment");
  auto record = decode_record(lines[1], 42, "public key");
  if (!record) return fail(record.error());
  if (record->substr(0, 2) != "Ed") return fail("the public key is not an Ed25519 key");
  PublicKey key;
  copy_bytes(key.key_id, std::string_view(*record).substr(2, 8));
  copy_bytes(key.key, std::string_view(*record).substr(10, 32));
  return key;
}

Result<Signature> parse_signature(std::string_view file_text) {
  auto lines = file_lines(file_text);
  if (lines.size() != 4) return fail("a signature has four lines");
  if (!lines[0].starts_with(kUntrusted)) return fail("the signature's first line is not an untrusted comment");
  if (!lines[2].starts_with(kTrusted)) return fail("the signature's third line is not a trusted comment");
  auto record = decode_record(lines[1], 74, "signature");
  if (!record) return fail(record.error());
  auto global = decode_record(lines[3], 64, "global signature");
  if (!global) return fail(global.error());
  Signature sig;
  std::string_view algorithm = std::string_view(*record).substr(0, 2);
  if (algorithm == "Ed") sig.algorithm = Algorithm::Ed;
  else if (algorithm == "ED") sig.algorithm = Algorithm::ED;
  else return fail("unknown signature algorithm");
  copy_bytes(sig.key_id, std::string_view(*record).substr(2, 8));
  copy_bytes(sig.signature, std::string_view(*record).substr(10, 64));
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_bytes(sig.global_signature, *global);
  return sig;
}

Result<void> verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& file) {
  if (!sodium_ready()) return fail("libsodium could not be initialised");
  if (sig.key_id != key.key_id) {
    return fail(fmt::format("the signature was made with another key ({}, expected {})", key_id_text(sig.key_id),
                            key_id_text(key.key_id)));
  }
  auto checked = sig.algorithm == Algorithm::Ed ? verify_whole_file(key, sig, file) : verify_file_hash(key, sig, file);
  if (!checked) return checked;
  std::string global(sig.signature.begin(), sig.signature.end());
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0) {
    return fail("the trusted comment's signature does not match");
  }
  return {};
}

}  // namespace dunra::minisign
