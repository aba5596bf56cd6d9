#pragma once
// Signing in to the service by an e-mail link or by Google, the sign-in status and signing out.
// Signed in means that the stored `auth_token` is not blank; nothing else holds the state.
#include <string>

#include "account/auth_records.h"
#include "core/app.h"
#include "support/result.h"

namespace dunra {

/// POST "/auth/magic-link" with the e-mail; the new login session's id. Fails with the client's
/// text, "Odeslání odkazu selhalo: <body>" on a status outside 2xx, or "chybí session_id". Async.
Result<std::string> auth_request_magic_link(App& app, const std::string& email);

/// POST "/auth/session", then opens the service's Google page for that session in the browser;
/// the session's id. Fails as auth_request_magic_link does ("Google login selhal: <body>"), and
/// then opens nothing. Async.
Result<std::string> auth_google_start(App& app);

/// One GET of the session's state, whatever its status code. On "verified" with a token the
/// token and e-mail are stored and written, "dunra://auth" is sent with the e-mail and the first
/// synchronisation runs before the reply; a poll that arrives while the same token is being
/// signed in only replies. Fails with the client's text, the settings write's text, or a Czech
/// text when a "verified" reply carries no token (nothing is then stored). Async.
Result<AuthPollReply> auth_poll(App& app, const std::string& session_id);

/// The sign-in as the settings hold it. Main thread.
AuthStatus auth_status(App& app);

/// Forgets the token, the e-mail and the cached service figures, writes the settings and sends
/// "dunra://auth" with the empty text. Fails with the write's text (memory is signed out then,
/// and no event is sent). The service is not told. Main thread.
Result<void> auth_logout(App& app);

/// The text of a "verified" poll reply without a token.
inline constexpr const char* kVerifiedWithoutToken = "Přihlášení se nepodařilo dokončit: služba neposlala přihlašovací token.";
/// The text of a "verified" poll reply that came after the service's address moved to another
/// origin: its token is not kept.
inline constexpr const char* kServiceMoved = "Přihlášení se nepodařilo dokončit: adresa služby se mezitím změnila.";

}  // namespace dunra
