#include "account/service_call.h"

#include "core/http_client.h"
#include "core/log.h"
#include "support/json_reader.h"

namespace dunra {

Result<http::Response> send_to_service(const http::Request& request, std::size_t max_body_bytes) {
  auto client = build_http_client(max_body_bytes);
  if (!client) return fail(client.error().text);
  auto response = client->send(request);
  if (!response) {
    // The transport's own text (English, with the address) is for the log, not for the user.
    append_log("služba: " + response.error().text);
    bool unreachable = response.error().kind == http::ErrorKind::Connect || response.error().kind == http::ErrorKind::Timeout;
    return fail(unreachable ? "Služba Dunra není dostupná — zkontroluj připojení k internetu."
                            : "Spojení se službou Dunra selhalo — zkus to znovu.");
  }
  return std::move(*response);
}

http::Request with_bearer(http::Request request, const std::string& token) {
  request.header("authorization", "Bearer " + token);
  return request;
}

// Through the strict reader, so that no reply can throw (numbers out of range, deep nesting);
// of a member named twice the last one counts, as with any JSON reader.
Result<nlohmann::json> reply_json(const http::Response& response) {
  auto tree = read_json_tree(response.body);
  if (!tree) return fail("error decoding response body: " + tree.error());
  return node_to_value(*tree);
}

std::string text_member(const nlohmann::json& reply, std::string_view name, std::string_view fallback) {
  if (!reply.is_object()) return std::string(fallback);
  auto member = reply.find(std::string(name));
  if (member == reply.end() || !member->is_string()) return std::string(fallback);
  return member->get<std::string>();
}

}  // namespace dunra
