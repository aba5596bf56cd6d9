#pragma once
// What the HTTP client's transfers share inside src/support: libcurl set-up, the options of
// every transfer and the error texts. Not for use outside the HTTP client.
#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/http.h"

namespace dunra::http::detail {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

/// The calling thread's easy handle for one transfer, with libcurl's default options: the
/// thread keeps one handle and resets it for each transfer (its buffers and internals stay made),
/// and a transfer that starts inside another on the same thread (a body sink that sends a
/// request) gets a fresh one. Empty when libcurl gives no handle.
class ThreadEasy {
 public:
  ThreadEasy();
  ~ThreadEasy();
  ThreadEasy(const ThreadEasy&) = delete;
  ThreadEasy& operator=(const ThreadEasy&) = delete;

  CURL* get() const { return easy_; }
  explicit operator bool() const { return easy_ != nullptr; }

 private:
  CURL* easy_ = nullptr;
  bool own_ = false;  // the fresh handle of a nested transfer, freed with it
};

bool curl_ready();
/// Error buffer, no signals, the URL, http and https only, verification on, the CA file, the
/// process's shared connections, HTTP/2 where offered, the user agent and the client's time-outs.
void set_common_options(CURL* h, const ClientSettings& settings, const std::string& url, char* error_buffer);
/// The error of a failed transfer, its text without the address's query.
Error transport_error(CURLcode code, const char* detail, std::string_view url);
/// The error for a header that may not be sent, if any.
std::optional<Error> refused_header(const std::vector<Header>& headers);
curl_slist* append_header(curl_slist* list, const std::string& name, const std::string& value);

}  // namespace dunra::http::detail
