#include "core/http_client.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace dunra {

namespace {

constexpr std::chrono::seconds kAccountTimeout{20};
constexpr std::chrono::seconds kDictationConnectTimeout{8};

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_decimal_octet(std::string_view part) {
  if (!is_digits(part) || part.size() > 3) return false;
  int value = 0;
  std::from_chars(part.data(), part.data() + part.size(), value);
  return value <= 255;
}

bool is_loopback_ipv4(std::string_view host) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts.size() == 4 && parts[0] == "127" && std::ranges::all_of(parts, is_decimal_octet);
}

// The authority of a plain "http://" address names a loopback host, with an optional port and
// without user information (which could hide the real host after an "@").
bool is_loopback_authority(std::string_view authority) {
  if (authority.find('@') != std::string_view::npos) return false;
  std::size_t host_end = authority.starts_with("[") ? authority.find(']') : authority.find(':');
  if (authority.starts_with("[")) {
    if (host_end == std::string_view::npos) return false;
    ++host_end;
  }
  std::string host = lower(authority.substr(0, host_end));
  std::string_view port = host_end < authority.size() ? authority.substr(host_end) : std::string_view{};
  if (!port.empty() && !(port.starts_with(":") && is_digits(port.substr(1)))) return false;
  return host == "localhost" || host == "[::1]" || is_loopback_ipv4(host);
}

bool is_allowed_base(std::string_view base) {
  std::string scheme = lower(base.substr(0, 8));
  if (scheme.starts_with("https://")) return base.size() > 8;
  if (!scheme.starts_with("http://")) return false;
  std::string_view rest = base.substr(7);
  return is_loopback_authority(rest.substr(0, rest.find_first_of("/?#")));
}

}  // namespace

http::Outcome<http::Client> build_http_client(std::size_t max_body_bytes) {
  return http::Client::make({std::string(kServiceUserAgent), std::nullopt, kAccountTimeout, max_body_bytes});
}

http::Outcome<http::Client> build_dictation_client(std::chrono::milliseconds total) {
  return http::Client::make({std::string(kServiceUserAgent), kDictationConnectTimeout, total});
}

void warm_dictation_connection(const std::string& address) {
  if (auto client = build_dictation_client(kDictationConnectTimeout)) (void)client->warm_up(address);
}

std::string service_base(std::string_view backend_url) {
  while (backend_url.ends_with('/')) backend_url.remove_suffix(1);
  return std::string(backend_url);
}

std::string service_origin(std::string_view backend_url) {
  auto scheme_end = backend_url.find("://");
  if (scheme_end == std::string_view::npos) return lower(service_base(backend_url));
  std::string_view rest = backend_url.substr(scheme_end + 3);
  return lower(backend_url.substr(0, scheme_end + 3)) + lower(rest.substr(0, rest.find_first_of("/?#")));
}

Result<std::string> service_address(std::string_view backend_url, std::string_view path) {
  std::string base = service_base(backend_url);
  if (!is_allowed_base(base)) return fail("Adresa služby musí začínat https://");
  return base + std::string(path);
}

}  // namespace dunra
