#include "support/extra_ca.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <mutex>

namespace dunra {
namespace {

std::mutex ca_mutex;
std::string ca_file;

// The store last made and the extra file it holds. Contexts that use it keep their own reference,
// so a store made again leaves the connections of the old one as they are.
struct TrustedStore {
  std::mutex mutex;
  X509_STORE* store = nullptr;
  std::string extra_file;
};

X509_STORE* make_store(const std::string& extra_file) {
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  X509_STORE_set_default_paths(store);
  // As libcurl sets on the stores it makes: a certificate of the store ends the chain.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  if (!extra_file.empty() && X509_STORE_load_file(store, extra_file.c_str()) != 1) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

}  // namespace

void set_extra_ca_file(std::string pem_file) {
  std::lock_guard lock(ca_mutex);
  ca_file = std::move(pem_file);
}

std::string extra_ca_file() {
  std::lock_guard lock(ca_mutex);
  return ca_file;
}

bool use_trusted_certificates(ssl_ctx_st* ctx) {
  static TrustedStore& trusted = *new TrustedStore;  // never freed: OpenSSL may be cleaned up first at exit
  std::string file = extra_ca_file();
  std::lock_guard lock(trusted.mutex);
  if (!trusted.store || trusted.extra_file != file) {
    X509_STORE* store = make_store(file);
    if (!store) return false;
    X509_STORE_free(trusted.store);
    trusted.store = store;
    trusted.extra_file = std::move(file);
  }
  SSL_CTX_set1_cert_store(ctx, trusted.store);
  return true;
}

}  // namespace dunra
