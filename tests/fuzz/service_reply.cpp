// A service's reply body as the upload, cleanup and command calls read it: any status, any bytes.
#include "fuzz/fuzz_check.h"
#include "support/http.h"
#include "support/json_string_at.h"

using namespace dunra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  http::Response response;
  response.status = 200;
  response.body = fuzz::text_of(data, size);
  auto body = http::read_json(response);
  if (!body) return 0;
  for (const char* pointer : {"/text", "/message", "/error/message", "/choices/0/message/content", "/content/0/text"}) {
    (void)string_at(*body, pointer);
  }
  if (body->is_object()) (void)(body->value("login_required", nlohmann::json()) == true);
  return 0;
}
