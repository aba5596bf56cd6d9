#pragma once
// APP_HANDLE: the application handle published to the worker threads by the set-up step. Set once;
// readers see nothing or the final value. Any thread.
#include "core/app.h"

namespace dunra {

/// Publishes `app`; a second call is ignored. True when this call set it.
bool publish_app_handle(App& app);
/// The published handle; nullptr until the set-up step ran.
App* app_handle();

}  // namespace dunra
