#pragma once
// The language-model cleanup's writing style and its Czech system instruction.
#include <string>
#include <string_view>
#include <vector>

#include "core/config.h"
#include "core/records.h"

namespace dunra {

extern const std::string_view PROMPT_BASE_STANDARD;
extern const std::string_view PROMPT_BASE_FORMAL;
extern const std::string_view PROMPT_LENGTH_THOROUGH;
extern const std::string_view PROMPT_LENGTH_DIRECT;
extern const std::string_view PROMPT_EXTRA_CASUAL;
extern const std::string_view PROMPT_VOICE_RULES;
inline constexpr std::string_view PROMPT_NAMES_LINE = "\nVždy správně piš tato jména a termíny: ";

struct CleanupStyle {
  std::string tone;
  std::string length;
};

/// "verbatim" from the global tone, else the style of the category `context`.
CleanupStyle choose_style(const Config& config, std::string_view context);
/// Base, length, extra, voice rules and the names line, joined without separators.
std::string cleanup_system_prompt(const CleanupStyle& style, const std::vector<DictEntry>& dictionary);

/// `text` with every occurrence of `pattern` removed, left to right, not overlapping.
std::string replace_text(std::string_view text, std::string_view pattern);
/// The model's reply without wrapper tags and quotes; the transcript when the reply is empty or
/// suspiciously long.
std::string sanitize_cleanup_output(std::string_view reply, const std::string& transcript);

}  // namespace dunra
