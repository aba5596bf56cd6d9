#include "pipeline/command_service.h"

#include <nlohmann/json.hpp>

namespace dunra {

std::string command_request_body(std::string_view selection, std::string_view instruction) {
  nlohmann::json body = {{"text", selection}, {"instruction", instruction}};  // sorted by name
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<std::string> command_reply_text(std::string_view body) {
  auto reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded()) return fail("command: reply is not JSON");
  auto text = reply.is_object() ? reply.find("text") : reply.end();
  if (text == reply.end() || !text->is_string()) return fail("command: reply has no text");
  return text->get<std::string>();
}

}  // namespace dunra
