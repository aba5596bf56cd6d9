#include "pipeline/command_service.h"

#include "support/json_reader.h"
#include "support/json_string_at.h"

namespace dunra {

Result<std::string> command_reply_text(std::string_view body) {
  auto reply = read_json_value(body);
  if (!reply) return fail("command: reply is not JSON");
  auto text = string_at(*reply, "/text");
  if (!text) return fail("command: reply has no text");
  return *text;
}

}  // namespace dunra
