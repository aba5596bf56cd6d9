#pragma once
// A download over HTTPS that hands the reply body on chunk by chunk instead of keeping it, for
// bodies too large for memory. Redirects are followed, to https addresses only. Blocks the
// calling thread; any thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "support/http.h"

namespace dunra::http {

struct DownloadLimits {
  std::uint64_t max_bytes = 0;         // a body announced or found longer fails
  std::chrono::seconds stall_timeout{30};  // a reply that sends nothing for this long fails
};

struct DownloadHandlers {
  /// Once, before the first chunk, when the final reply has a 2xx status: its announced length.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  /// Each chunk of the body, in order; false stops the download with a Body error.
  std::function<bool(std::string_view chunk)> chunk;
};

struct DownloadReply {
  int status = 0;             // of the final reply; the handlers ran only for 2xx
  std::uint64_t received = 0;
};

/// GETs `request.url` (its headers are sent, a body is not) with the client's settings, except
/// that only https is spoken and the total time-out is replaced by `limits.stall_timeout`. Fails
/// with a Body error when the body is longer than `limits.max_bytes` or not as long as its
/// Content-Length says; a status outside 2xx is not an error, its body is dropped.
Outcome<DownloadReply> download(const Client& client, const Request& request, const DownloadLimits& limits,
                                const DownloadHandlers& handlers);

}  // namespace dunra::http
