#include "core/sign_in_origin.h"

#include "core/http_client.h"
#include "support/unicode.h"

namespace dunra {

SignInOrigin keep_sign_in_with_its_origin(Config& config) {
  if (unicode::is_blank(config.auth_token)) return SignInOrigin::kept;
  const std::string origin = service_origin(config.backend_url);
  if (config.auth_origin.empty()) {
    config.auth_origin = origin;
    return SignInOrigin::adopted;
  }
  if (config.auth_origin == origin) return SignInOrigin::kept;
  config.auth_token.clear();
  config.auth_email.clear();
  config.last_server_stats = nullptr;
  return SignInOrigin::dropped;
}

}  // namespace dunra
