#pragma once
// The connections every HTTP transfer of the process shares: libcurl's cache of kept-alive
// connections, its TLS sessions and name lookups, behind locks, so that a request on one thread
// finds the connection a request on another left open. Inside src/support only.
#include <curl/curl.h>

#include <string_view>

namespace dunra::http::detail {

/// The share handle of the connections verified under the current extra CA file; made on first
/// use and for each new file, never freed (transfers may run until exit).
CURLSH* shared_connections();

/// Notes the HTTP version a finished transfer to `url` used (CURL_HTTP_VERSION_*).
void note_http_version(std::string_view url, long version);
/// True when the last finished transfer to the origin of `url` used HTTP/1.x: libcurl closes a
/// connection that no request has used there, so it cannot be opened ahead of its request.
bool speaks_http1_only(std::string_view url);

}  // namespace dunra::http::detail
