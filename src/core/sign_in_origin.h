#pragma once
// A sign-in belongs to the service origin that issued it. The record keeps that origin beside
// the token, so that the token never reaches another service, whichever way `backend_url` moved
// (a page's save, an edit of the file between runs) and even while the credential store still
// holds a token it could not give up.
#include "core/config.h"

namespace dunra {

enum class SignInOrigin {
  kept,     // signed out, or signed in at the origin of `backend_url`
  adopted,  // a sign-in of an older record, which had no origin: it takes today's address's
  dropped,  // the address is another origin's: the sign-in is gone from the record
};

/// Brings the record's sign-in in line with its `backend_url`. A dropped sign-in keeps its origin,
/// so that it is known as another service's again wherever its token turns up.
SignInOrigin keep_sign_in_with_its_origin(Config& config);

}  // namespace dunra
