#include "account/auth_records.h"

#include "account/service_call.h"

namespace dunra {

std::optional<LoginSessionReply> LoginSessionReply::read(const nlohmann::json& reply) {
  if (!reply.is_object() || !reply.contains("session_id") || !reply["session_id"].is_string()) return std::nullopt;
  return LoginSessionReply{reply["session_id"].get<std::string>()};
}

SessionPollReply SessionPollReply::read(const nlohmann::json& reply) {
  SessionPollReply poll{text_member(reply, "status", "pending"), text_member(reply, "email"), ""};
  if (poll.status == "verified") poll.token = text_member(reply, "token");
  return poll;
}

}  // namespace dunra
