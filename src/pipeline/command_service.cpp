#include "pipeline/command_service.h"

#include <nlohmann/json.hpp>

namespace dunra {

Result<std::string> command_reply_text(std::string_view body) {
  auto reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded()) return fail("command: reply is not JSON");
  auto text = reply.is_object() ? reply.find("text") : reply.end();
  if (text == reply.end() || !text->is_string()) return fail("command: reply has no text");
  return text->get<std::string>();
}

}  // namespace dunra
