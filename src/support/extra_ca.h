#pragma once
// Certificates that every outside connection (HTTP and websocket) trusts besides the system's:
// the PEM file that start-up names (a test CA, or the CA of a user's own service).
// Process-wide; any thread.
#include <string>

struct ssl_ctx_st;

namespace dunra {

/// Makes every later connection trust the certificates in `pem_file` as well; empty: none.
void set_extra_ca_file(std::string pem_file);
/// The file set last; empty when none.
std::string extra_ca_file();

/// Makes `ctx` (an OpenSSL SSL_CTX) verify peers against the one shared store of trusted
/// certificates: the system's and the extra file's. Loading the system's takes tens of
/// milliseconds, so the store is made once and again only when the extra file changes. False
/// when the extra file cannot be read.
bool use_trusted_certificates(ssl_ctx_st* ctx);

}  // namespace dunra
