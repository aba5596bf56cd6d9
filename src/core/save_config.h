#pragma once
// Taking the settings page's record: merge it with what the page cannot know, store and write
// it, then bring the running parts in line with it.
#include "core/app.h"
#include "core/config.h"
#include "support/result.h"

namespace dunra {

/// Fails when "config.json" cannot be written (the write's error text; the shared record stays as
/// it was and nothing is brought in line), or when a credential could not be stored (the rest is
/// written and applied; that credential stays as stored; the error names it). Any thread: it may
/// wait for the credential store; the overlay is placed on the main thread.
Result<void> save_config(App& app, Config cfg);

}  // namespace dunra
