#include "account/auth.h"

#include <mutex>
#include <set>

#include "account/first_sync.h"
#include "account/service_call.h"
#include "core/http_client.h"
#include "core/settings_file.h"
#include "core/text_helpers.h"
#include "platform/desktop.h"
#include "platform/shell.h"
#include "support/unicode.h"

namespace dunra {

namespace {

std::string backend_url(App& app) {
  std::lock_guard lock(app.state->config->mutex);
  return app.state->config->value.backend_url;
}

// The tokens whose sign-in a poll is completing right now. Overlapping polls of one session all
// hear "verified"; only the first stores the token and runs the first synchronisation.
class SignInsInProgress {
 public:
  class Claim {
   public:
    Claim(SignInsInProgress& owner, std::string token) : owner_(owner), token_(std::move(token)) {}
    ~Claim() { owner_.release(token_); }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

   private:
    SignInsInProgress& owner_;
    std::string token_;
  };

  /// nullopt when `token` is already being signed in.
  std::optional<Claim> claim(const std::string& token) {
    std::lock_guard lock(mutex_);
    if (!tokens_.insert(token).second) return std::nullopt;
    return std::optional<Claim>(std::in_place, *this, token);
  }

 private:
  void release(const std::string& token) {
    std::lock_guard lock(mutex_);
    tokens_.erase(token);
  }
  std::mutex mutex_;
  std::set<std::string> tokens_;
};

SignInsInProgress& sign_ins_in_progress() {
  static SignInsInProgress sign_ins;
  return sign_ins;
}

// Asks the service for a new login session and returns its id.
Result<std::string> start_login_session(App& app, std::string_view path, const nlohmann::json& body,
                                        std::string_view refused_prefix) {
  auto url = service_address(backend_url(app), path);
  if (!url) return fail(url.error());
  auto reply = send_to_service(http::Request::post(*url).json(body));
  if (!reply) return fail(reply.error());
  if (!reply->success()) return fail(std::string(refused_prefix) + reply->body);
  auto value = reply_json(*reply);
  if (!value) return fail(value.error());
  auto session = LoginSessionReply::read(*value);
  if (!session) return fail("chybí session_id");
  return session->session_id;
}

// A sign-in that would not survive a restart is not kept: the user is told and signs in again.
void forget_unstored_sign_in(App& app, const std::string& token, const Config& before) {
  ConfigToWrite copy;
  {
    std::lock_guard lock(app.state->config->mutex);
    Config& config = app.state->config->value;
    if (config.auth_token != token) return;
    config.auth_token = before.auth_token;
    config.auth_email = before.auth_email;
    config.auth_origin = before.auth_origin;
    copy = config_to_write(config);
  }
  (void)write_config_file(app.state->config_path, copy);
}

// Stores the verified sign-in, announces it and brings the lists in step with the service. The
// token is for the service at `polled`: one whose address moved to another origin meanwhile
// must not get it.
Result<void> complete_sign_in(App& app, const SessionPollReply& poll, const std::string& polled) {
  auto claim = sign_ins_in_progress().claim(poll.token);
  if (!claim) return {};
  ConfigToWrite copy;
  Config before;
  {
    std::lock_guard lock(app.state->config->mutex);
    Config& config = app.state->config->value;
    if (service_origin(config.backend_url) != service_origin(polled)) return fail(kServiceMoved);
    before = config;
    config.auth_token = poll.token;
    config.auth_email = poll.email;
    config.auth_origin = service_origin(polled);
    copy = config_to_write(config);
  }
  auto written = write_config_file(app.state->config_path, copy);
  if (!written) {
    forget_unstored_sign_in(app, poll.token, before);
    return fail(written.error());
  }
  (void)app.shell->emit("dunra://auth", poll.email);
  sync_after_login(app);
  return {};
}

}  // namespace

Result<std::string> auth_request_magic_link(App& app, const std::string& email) {
  return start_login_session(app, "/auth/magic-link", MagicLinkRequest{email}.to_value(), "Odeslání odkazu selhalo: ");
}

Result<std::string> auth_google_start(App& app) {
  auto session = start_login_session(app, "/auth/session", LoginSessionRequest{}.to_value(), "Google login selhal: ");
  if (!session) return session;
  auto page = service_address(backend_url(app), "/auth/google?session_id=" + percent_encode(*session));
  if (page) app.desktop->open_url(*page);
  return session;
}

Result<AuthPollReply> auth_poll(App& app, const std::string& session_id) {
  const std::string polled = backend_url(app);
  auto url = service_address(polled, "/auth/poll/" + percent_encode(session_id));
  if (!url) return fail(url.error());
  auto reply = send_to_service(http::Request::get(*url));
  if (!reply) return fail(reply.error());
  auto value = reply_json(*reply);
  if (!value) return fail(value.error());
  SessionPollReply poll = SessionPollReply::read(*value);
  if (poll.status == "verified") {
    if (unicode::trim_white_space(poll.token).empty()) return fail(kVerifiedWithoutToken);
    // Not a passing failure: the page stops waiting and says why.
    if (auto signed_in = complete_sign_in(app, poll, polled); !signed_in) {
      return AuthPollReply{"not_stored", poll.email, signed_in.error()};
    }
  }
  return AuthPollReply{poll.status, poll.email, {}};
}

AuthStatus auth_status(App& app) {
  std::lock_guard lock(app.state->config->mutex);
  const Config& config = app.state->config->value;
  return AuthStatus{!unicode::trim_white_space(config.auth_token).empty(), config.auth_email};
}

Result<void> auth_logout(App& app) {
  ConfigToWrite copy;
  {
    std::lock_guard lock(app.state->config->mutex);
    Config& config = app.state->config->value;
    config.auth_token.clear();
    config.auth_email.clear();
    config.last_server_stats = nullptr;
    copy = config_to_write(config);
  }
  auto written = write_config_file(app.state->config_path, copy);
  if (!written) return written;
  (void)app.shell->emit("dunra://auth", "");
  return {};
}

}  // namespace dunra
