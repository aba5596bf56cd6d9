#pragma once
// The program holds the service keys and the sign-in token in memory: a core file would write
// them to disk for anyone who finds it.

namespace dunra {

/// No core file and no dumping of this process (its /proc files become root's, so another
/// program of the same user cannot read its memory either). At start, before any secret is read.
void keep_secrets_out_of_core_dumps();

}  // namespace dunra
