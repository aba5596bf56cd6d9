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

/// Adds the extra certificates to the verification store of `ctx` (an OpenSSL SSL_CTX). True
/// when there is no extra file or its certificates were added; false when it cannot be read.
bool add_extra_ca(ssl_ctx_st* ctx);

}  // namespace dunra
