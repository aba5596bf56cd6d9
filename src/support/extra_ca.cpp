#include "support/extra_ca.h"

#include <openssl/ssl.h>

#include <mutex>

namespace dunra {
namespace {

std::mutex ca_mutex;
std::string ca_file;

}  // namespace

void set_extra_ca_file(std::string pem_file) {
  std::lock_guard lock(ca_mutex);
  ca_file = std::move(pem_file);
}

std::string extra_ca_file() {
  std::lock_guard lock(ca_mutex);
  return ca_file;
}

bool add_extra_ca(ssl_ctx_st* ctx) {
  std::string file = extra_ca_file();
  // Loading adds to the store the system's certificates are already in; it replaces nothing.
  return file.empty() || SSL_CTX_load_verify_locations(ctx, file.c_str(), nullptr) == 1;
}

}  // namespace dunra
