#include "core/device_headers.h"

#include <unicode/utf8.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/device_cell.h"
#include "core/text_helpers.h"
#include "support/unicode.h"

namespace dunra {

namespace {

bool is_utf8(std::string_view text) {
  for (int32_t i = 0, n = static_cast<int32_t>(text.size()); i < n;) {
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    if (c < 0) return false;
  }
  return true;
}

// A variable counts as set only when present and valid text.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !is_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> hostname_file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream contents;
  contents << in.rdbuf();
  std::string text = contents.str();
  if (in.bad() || !is_utf8(text)) return std::nullopt;
  std::string_view trimmed = unicode::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::optional<std::string> host_name(const std::filesystem::path& hostname_file) {
  auto from_env = env_text("COMPUTERNAME");
  if (!from_env) from_env = env_text("HOSTNAME");
  if (from_env && !unicode::trim_white_space(*from_env).empty()) return from_env;
  return hostname_file_text(hostname_file);
}

std::string device_label(const std::filesystem::path& hostname_file) {
  auto host = host_name(hostname_file);
  return host ? "Linux \u2014 " + *host : "Linux";
}

http::Request add_device_headers(http::Request request, const std::optional<std::string>& id,
                                 const std::filesystem::path& hostname_file) {
  if (!id || id->empty()) return request;
  request.header("x-dunra-device-id", *id);
  request.header("x-dunra-device-name", percent_encode(device_label(hostname_file)));
  request.header("x-dunra-device-platform", "linux");
  return request;
}

http::Request add_device_headers(http::Request request) { return add_device_headers(std::move(request), device_id()); }

}  // namespace dunra
