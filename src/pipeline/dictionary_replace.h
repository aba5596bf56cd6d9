#pragma once
// The user's dictionary: single words replaced by the preferred spelling.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/records.h"

namespace dunra {

/// Each word (a maximal run of alphanumeric characters) of `text` replaced by the `to` of the
/// first usable entry whose lower-cased `from` equals the lower-cased word; a word that already
/// is, ignoring case, some entry's `to` stays. Separators are copied unchanged. A result that
/// would outgrow growth_limit is logged and `text` comes back unchanged.
std::string apply_dictionary(const std::vector<DictEntry>& entries, std::string_view text);

/// The usable entries as the look-up finds them: each lower-cased `from` to the `to` of the first
/// entry with that key, so a word costs one look-up however long the list is.
using DictionaryKeys = std::unordered_map<std::string, std::string>;
/// What to put in the place of `word`.
std::string lookup_dictionary_word(std::string_view word, const DictionaryKeys& usable,
                                   const std::unordered_set<std::string>& targets);

}  // namespace dunra
