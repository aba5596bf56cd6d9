#pragma once
// The four credentials of the settings record and their items in the credential store. The
// store's state is remembered per credential as last known: a value read or written, or unknown
// (never read, or the item could not be read). Only a change from the last known value reaches
// the store, and an unknown item is never removed: an empty value then only means "not read".
#include "core/config.h"
#include "support/result.h"

namespace dunra {

/// Start-up: an empty credential takes its item's value; a non-empty one (an older file held it)
/// stays and will be stored by the next write. True when at least one was found in the file.
bool load_credentials(Config& config);

/// Before a settings write: stores each credential that differs from its last known value (an
/// empty one removes the item). The first failure ends it with the store's error.
Result<void> store_credentials(const Config& config);

}  // namespace dunra
