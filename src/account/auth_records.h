#pragma once
// The records of signing in: what the service is sent and answers, and what the pages get.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace dunra {

/// Body of the e-mail link request: the e-mail as the page gave it.
struct MagicLinkRequest {
  std::string email;
  nlohmann::json to_value() const { return {{"email", email}}; }
};

/// Body of the Google session request: an empty object.
struct LoginSessionRequest {
  nlohmann::json to_value() const { return nlohmann::json::object(); }
};

/// Reply to either request; any text `session_id` is taken, the empty text included.
struct LoginSessionReply {
  std::string session_id;
  /// nullopt when the reply is not an object with a text `session_id`.
  static std::optional<LoginSessionReply> read(const nlohmann::json& reply);
};

/// Reply to a session poll, defaults applied: `status` "pending", `email` and `token` empty.
struct SessionPollReply {
  std::string status;
  std::string email;
  std::string token;  // read only when `status` is "verified"
  static SessionPollReply read(const nlohmann::json& reply);
};

/// What auth_poll replies to the page.
struct AuthPollReply {
  std::string status;  // the service's, or "not_stored": verified, but the sign-in could not be stored
  std::string email;
  std::string error;  // why it was not stored
  nlohmann::ordered_json to_value() const {
    nlohmann::ordered_json value{{"status", status}, {"email", email}};
    if (!error.empty()) value["error"] = error;
    return value;
  }
};

/// What auth_status replies: members in name order.
struct AuthStatus {
  bool logged_in = false;
  std::string email;
  nlohmann::ordered_json to_value() const { return {{"email", email}, {"logged_in", logged_in}}; }
};

}  // namespace dunra
