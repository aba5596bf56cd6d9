#pragma once
// Small pure functions on texts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dunra {

std::string percent_encode(std::string_view text);
/// The items trimmed, the empty ones dropped, sorted by bytes, repeats removed.
std::vector<std::string> unique_terms(const std::vector<std::string>& items);
/// unique_terms joined by ", ".
std::string join_unique_terms(const std::vector<std::string>& items);

/// The next item of `items` from `pos` that is not blank, trimmed; advances `pos`.
std::optional<std::string> next_trimmed_item(const std::vector<std::string>& items, std::size_t& pos);
/// The next word of `text` from byte `pos`, trimmed of non-alphanumerics, in its own case.
std::optional<std::string> next_clean_word(std::string_view text, std::size_t& pos);
/// As next_clean_word, lower-cased with the full Unicode mapping.
std::optional<std::string> next_lowercase_word(std::string_view text, std::size_t& pos);
std::string trim_non_alphanumeric(std::string_view text);
std::string fold_diacritics(std::string_view text);

}  // namespace dunra
