#pragma once
// What every call to the program's own service shares: the user agent, the clients and their
// time-outs, and the service's address. Stateless; any thread.
#include <chrono>
#include <string>
#include <string_view>

#include "support/http.h"
#include "support/result.h"

namespace dunra {

inline constexpr std::string_view kServiceUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Dunra/0.1";

// Whole-request time-outs of the dictation calls to the service.
inline constexpr std::chrono::seconds kTranscribeTimeout{60};
inline constexpr std::chrono::seconds kCleanupTimeout{30};
inline constexpr std::chrono::seconds kCommandTimeout{30};
inline constexpr std::chrono::seconds kEphemeralTimeout{12};

/// The client of the account and synchronisation calls: the user agent, 20 s in all (connecting
/// included), replies up to `max_body_bytes`. Fails only when the HTTP client cannot be set up.
http::Outcome<http::Client> build_http_client(std::size_t max_body_bytes = http::kDefaultMaxBodyBytes);

/// The client of one dictation call: the user agent, 8 s to connect, `total` in all.
http::Outcome<http::Client> build_dictation_client(std::chrono::milliseconds total);

/// Opens the dictation calls' connection to the host of `address` ahead of them (see
/// http::Client::warm_up), within their time to connect. A failure changes nothing.
void warm_dictation_connection(const std::string& address);

/// `backend_url` with every trailing "/" removed.
std::string service_base(std::string_view backend_url);

/// The scheme and host (with its port) of `backend_url`, in lower case: the service a sign-in
/// token was issued by, and the only one it is sent to.
std::string service_origin(std::string_view backend_url);

/// The address of a service endpoint: the base of `backend_url`, then `path` (which begins with
/// "/" and may carry a query). Every call that sends the sign-in token or the device headers
/// takes its address from here: it fails with "Adresa služby musí začínat https://" unless the
/// base is "https://...", or "http://" to a loopback host (127.0.0.0/8, "localhost", "[::1]").
Result<std::string> service_address(std::string_view backend_url, std::string_view path);

}  // namespace dunra
