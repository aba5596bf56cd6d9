#pragma once
// Taking the settings page's record: merge it with what the page cannot know, store and write
// it, then bring the running parts in line with it.
#include "core/app.h"
#include "core/config.h"
#include "support/result.h"

namespace dunra {

/// Fails only when "config.json" cannot be written (the write's error text); the new record is
/// then already the shared one, but nothing else is brought in line. Main thread.
Result<void> save_config(App& app, Config cfg);

}  // namespace dunra
