#pragma once
// The user's snippets: trigger words and phrases expanded into longer texts.
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace dunra {

/// A snippet whose trigger and expansion are both non-blank.
bool is_usable_entry(const Snippet& snippet);

/// Replaces the trimmed trigger of each usable snippet, longest trigger first (list order among
/// equal lengths), by its trimmed expansion wherever it stands between non-alphanumerics,
/// compared by folded characters. Each snippet works on the result of the one before. A snippet
/// whose result would outgrow growth_limit of `text` stops the expansion (logged): the text
/// comes back as it stood before that snippet.
std::string expand_snippets(const std::vector<Snippet>& snippets, std::string_view text);

}  // namespace dunra
