// The commands of signing in, the sign-in status, signing out and the service's usage totals.
#include "account/auth.h"
#include "account/server_stats.h"
#include "core/commands.h"

namespace dunra {

namespace {

CommandReply run_auth_status(App& app, const CommandArgs&) { return auth_status(app).to_value(); }

CommandReply run_auth_logout(App& app, const CommandArgs&) {
  auto signed_out = auth_logout(app);
  if (!signed_out) return fail(signed_out.error());
  return nullptr;
}

CommandReply run_auth_request_magic_link(App& app, const CommandArgs& args) {
  auto email = args.text("email");
  if (!email) return fail(email.error());
  auto session = auth_request_magic_link(app, *email);
  if (!session) return fail(session.error());
  return *session;
}

CommandReply run_auth_google_start(App& app, const CommandArgs&) {
  auto session = auth_google_start(app);
  if (!session) return fail(session.error());
  return *session;
}

CommandReply run_auth_poll(App& app, const CommandArgs& args) {
  auto session_id = args.text("sessionId");
  if (!session_id) return fail(session_id.error());
  auto reply = auth_poll(app, *session_id);
  if (!reply) return fail(reply.error());
  return reply->to_value();
}

CommandReply run_fetch_server_stats(App& app, const CommandArgs&) {
  return nlohmann::ordered_json(fetch_server_stats(app));
}

}  // namespace

void register_account_commands(CommandTable& table) {
  table.add("auth_status", CommandRuns::Main, run_auth_status);
  // Off the main thread: removing the token may wait for the keyring.
  table.add("auth_logout", CommandRuns::Async, run_auth_logout);
  table.add("auth_request_magic_link", CommandRuns::Async, run_auth_request_magic_link);
  table.add("auth_google_start", CommandRuns::Async, run_auth_google_start);
  table.add("auth_poll", CommandRuns::Async, run_auth_poll);
  table.add("fetch_server_stats", CommandRuns::Async, run_fetch_server_stats);
}

}  // namespace dunra
