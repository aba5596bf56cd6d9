#pragma once
// A certificate authority and a server certificate for 127.0.0.1 made at test time, written as
// PEM files into a folder, for loopback TLS servers and a client that trusts only that CA.
#include <filesystem>

#include "support/extra_ca.h"
#include "support/http.h"

namespace dunra {

struct TestCertificates {
  std::filesystem::path ca_file;           // the CA certificate
  std::filesystem::path server_cert_file;  // for IP 127.0.0.1 only, signed by the CA
  std::filesystem::path server_key_file;
};

/// Makes fresh keys and certificates in `dir`; throws std::runtime_error when OpenSSL fails.
TestCertificates make_test_certificates(const std::filesystem::path& dir);

/// While it lives, every outside connection trusts the CA in `file` besides the system's.
struct TrustedCa {
  explicit TrustedCa(const std::filesystem::path& file) { set_extra_ca_file(file.string()); }
  ~TrustedCa() { set_extra_ca_file(""); }
  TrustedCa(const TrustedCa&) = delete;
  TrustedCa& operator=(const TrustedCa&) = delete;
};

}  // namespace dunra
