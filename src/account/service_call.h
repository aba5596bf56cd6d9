#pragma once
// What every account and synchronisation call to the service shares: a new client per call and
// one attempt, JSON bodies with their members in name order (a nlohmann::json object keeps them
// so), replies read as one JSON value whatever its shape, and members read with defaults. Every
// error is the HTTP client's own text. Any thread; each call blocks until its reply is in.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/http.h"
#include "support/result.h"

namespace dunra {

/// Sends `request` once through a new client of build_http_client (20 s in all, replies up to
/// `max_body_bytes`).
Result<http::Response> send_to_service(const http::Request& request,
                                       std::size_t max_body_bytes = http::kDefaultMaxBodyBytes);

/// `request` with the header authorization "Bearer <token>", the token as stored.
http::Request with_bearer(http::Request request, const std::string& token);

/// The reply body as one JSON value, whatever the status.
Result<nlohmann::json> reply_json(const http::Response& response);

/// The text member `name` of `reply`; `fallback` when `reply` is not an object or the member is
/// missing or not a text.
std::string text_member(const nlohmann::json& reply, std::string_view name, std::string_view fallback = "");

}  // namespace dunra
