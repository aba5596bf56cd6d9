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

/// Stores each credential that differs from its last known value (an empty one removes the item).
/// Goes on past a failure; the error names the credentials not stored and, when the store is
/// locked, how to unlock it.
Result<void> store_credentials(const Config& config);

/// After a write of `saved` that replaced `before`: each credential of `config` becomes `saved`'s
/// when that reached the store, else `before`'s.
void keep_stored_credentials(Config& config, const Config& saved, const Config& before);

}  // namespace dunra
