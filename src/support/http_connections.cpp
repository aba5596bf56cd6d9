#include "support/http_connections.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/extra_ca.h"

namespace dunra::http::detail {
namespace {

std::array<std::mutex, CURL_LOCK_DATA_LAST>& share_locks() {
  static std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  return locks;
}

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void*) { share_locks()[data].lock(); }
void unlock_share(CURL*, curl_lock_data data, void*) { share_locks()[data].unlock(); }

CURLSH* make_share() {
  CURLSH* share = curl_share_init();
  if (!share) return nullptr;
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  return share;
}

// The share of the connections made under one extra CA file. A connection or TLS session
// verified under other certificates must not serve a later request, so another file gets a
// share of its own; the old one is kept, as a transfer may still hold it.
struct Shares {
  std::mutex mutex;
  CURLSH* current = nullptr;
  std::string extra_file;
  std::vector<CURLSH*> retired;
};

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// "https://host:443": what libcurl matches a kept connection on. Empty for an address it cannot parse.
std::string origin_of(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return {};
  std::string origin;
  for (auto [part, separator] : {std::pair{CURLUPART_SCHEME, "://"}, {CURLUPART_HOST, ":"}, {CURLUPART_PORT, ""}}) {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return {};
    origin.append(text).append(separator);
    curl_free(text);
  }
  return origin;
}

struct Versions {
  std::mutex mutex;
  std::map<std::string, long, std::less<>> by_origin;
};

Versions& versions() {
  static Versions table;
  return table;
}

}  // namespace

CURLSH* shared_connections() {
  static Shares& shares = *new Shares;  // never freed: transfers may run until exit
  std::string file = extra_ca_file();
  std::lock_guard lock(shares.mutex);
  if (!shares.current || shares.extra_file != file) {
    if (shares.current) shares.retired.push_back(shares.current);
    shares.current = make_share();
    shares.extra_file = std::move(file);
  }
  return shares.current;
}

void note_http_version(std::string_view url, long version) {
  std::string origin = origin_of(url);
  if (origin.empty() || version == CURL_HTTP_VERSION_NONE) return;
  std::lock_guard lock(versions().mutex);
  versions().by_origin[origin] = version;
}

bool speaks_http1_only(std::string_view url) {
  std::string origin = origin_of(url);
  std::lock_guard lock(versions().mutex);
  auto found = versions().by_origin.find(origin);
  return found != versions().by_origin.end() && found->second < CURL_HTTP_VERSION_2_0;
}

}  // namespace dunra::http::detail
