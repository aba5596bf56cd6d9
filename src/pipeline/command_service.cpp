#include "pipeline/command_service.h"

#include <nlohmann/json.hpp>

#include "support/json_string_at.h"

namespace dunra {

Result<std::string> command_reply_text(std::string_view body) {
  auto reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded()) return fail("command: reply is not JSON");
  auto text = string_at(reply, "/text");
  if (!text) return fail("command: reply has no text");
  return *text;
}

}  // namespace dunra
