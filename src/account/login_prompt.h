#pragma once
#include "core/app.h"

namespace dunra {

/// On a detached thread of its own: waits 1.8 s, shows "menu" and emits "dunra://login-required".
void prompt_login_at_startup(App& app);

}  // namespace dunra
