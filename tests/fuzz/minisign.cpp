// The minisign readers: any text as a public-key file, as a signature file and as Base64. A check
// that passes has the genuine key and one of the genuine signatures of the signed file: the test
// key's secret half was thrown away once these were made.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_check.h"
#include "support/minisign.h"

using namespace dunra;

namespace {

constexpr std::string_view kSignedFile = "update archive\n";
constexpr std::string_view kPublicKey =
    "untrusted comment: minisign public key 3A90D1DD6E857E09\n"
    "RWQJfoVu3dGQOkMK8IfxvKnapOwrSJRJnEn9QXjqgrZMyEz/QaCFKg8h\n";
constexpr std::string_view kSignatures[] = {
    "untrusted comment: signature from minisign secret key\n"
    "RUQJfoVu3dGQOsGN140Yvgr9bqwVT9ADVewhBz3TgPsSzyr42rZh/3SoMks6aVS0ioP53L+aNu4TB13GyhReZZ5I+W3UEyVxkgM=\n"
    "trusted comment: timestamp:0\tfile:update.tar.gz\n"
    "D6Ob86p/q/uBNSUUxJ4bb2TGLHLk9mZNIq2hFntCyFWIypMUxo5vD9hDwUYDIGiDogyBV3mjNZ6bs3/OTVtADQ==\n",
    "untrusted comment: signature from minisign secret key\n"
    "RWQJfoVu3dGQOqiN6GxaE39Wa8HZoV5HTyrF3EVNSzgO/W6ehe96H9Mk8bl+fPbSxNhNMVhZ6uDxRiMBH6g22ioGy1BAtQ+xbg8=\n"
    "trusted comment: timestamp:0\tfile:update.tar.gz\n"
    "QwQIWowZizil5AHvKWqEWQW4/bTHCKQqEdURYWTh3vp21lOlKQSp6nq9t6Q3Alq8Q8zwKzUe7/Fgw23FDQcpAg==\n",
};

minisign::PublicKey genuine_key() { return *minisign::parse_public_key(kPublicKey); }

bool same_signature(const minisign::Signature& a, const minisign::Signature& b) {
  return a.algorithm == b.algorithm && a.key_id == b.key_id && a.signature == b.signature &&
         a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

bool is_genuine(const minisign::Signature& signature) {
  for (auto text : kSignatures) {
    if (same_signature(signature, *minisign::parse_signature(text))) return true;
  }
  return false;
}

std::filesystem::path signed_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  signed_file = std::filesystem::temp_directory_path() / ("dunra-fuzz-minisign-" + std::to_string(::getpid()));
  std::ofstream(signed_file, std::ios::binary) << kSignedFile;
  fuzz::check(minisign::verify_file(genuine_key(), *minisign::parse_signature(kSignatures[0]), signed_file).has_value(),
              "the genuine signature verifies");
  std::atexit([] { std::filesystem::remove(signed_file); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = fuzz::text_of(data, size);
  if (auto key = minisign::parse_public_key(text)) {
    for (auto signature_text : kSignatures) {
      if (minisign::verify_file(*key, *minisign::parse_signature(signature_text), signed_file)) {
        fuzz::check(key->key == genuine_key().key && key->key_id == genuine_key().key_id,
                    "only the genuine key verifies");
      }
    }
  }
  if (auto signature = minisign::parse_signature(text)) {
    if (minisign::verify_file(genuine_key(), *signature, signed_file)) {
      fuzz::check(is_genuine(*signature), "only a genuine signature verifies");
    }
  }
  (void)minisign::decode_base64(text);
  return 0;
}
