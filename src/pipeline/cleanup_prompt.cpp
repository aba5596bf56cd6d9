#include "pipeline/cleanup_prompt.h"

#include "pipeline/dictionary_terms.h"
#include "support/unicode.h"

namespace dunra {
namespace {

const StylePref& style_for(const StyleMatching& style, std::string_view context) {
  if (context == "email") return style.email;
  if (context == "work") return style.work;
  if (context == "casual") return style.casual;
  if (context == "dev") return style.dev;
  return style.other;
}

std::string names_line(const std::vector<DictEntry>& dictionary) {
  std::string names = cleanup_names(dictionary);
  if (unicode::trim_white_space(names).empty()) return {};
  return std::string(PROMPT_NAMES_LINE) + names + ".";
}

// Quote marks a model likes to wrap its answer in: straight double and single, low double.
std::string_view strip_quotes(std::string_view text) {
  static constexpr std::string_view kLowDouble = "\u201E";
  auto starts_with_quote = [&] {
    return text.starts_with('"') || text.starts_with('\'') || text.starts_with(kLowDouble);
  };
  auto ends_with_quote = [&] {
    return text.ends_with('"') || text.ends_with('\'') || text.ends_with(kLowDouble);
  };
  while (!text.empty() && starts_with_quote()) text.remove_prefix(text.starts_with(kLowDouble) ? kLowDouble.size() : 1);
  while (!text.empty() && ends_with_quote()) text.remove_suffix(text.ends_with(kLowDouble) ? kLowDouble.size() : 1);
  return text;
}

}  // namespace

CleanupStyle choose_style(const Config& config, std::string_view context) {
  if (config.tone == "verbatim") return {"verbatim", "natural"};
  const StylePref& pref = style_for(config.style, context);
  return {pref.tone, pref.length};
}

std::string cleanup_system_prompt(const CleanupStyle& style, const std::vector<DictEntry>& dictionary) {
  std::string prompt(style.tone == "formal" || style.tone == "verbatim" ? PROMPT_BASE_FORMAL : PROMPT_BASE_STANDARD);
  if (style.length == "thorough") prompt += PROMPT_LENGTH_THOROUGH;
  else if (style.length == "direct") prompt += PROMPT_LENGTH_DIRECT;
  if (style.tone == "extra_casual") prompt += PROMPT_EXTRA_CASUAL;
  if (style.tone != "verbatim") prompt += PROMPT_VOICE_RULES;
  prompt += names_line(dictionary);
  return prompt;
}

std::string replace_text(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return std::string(text);
  std::string out;
  for (std::size_t pos = 0;;) {
    auto hit = text.find(pattern, pos);
    out.append(text.substr(pos, hit - pos));
    if (hit == std::string_view::npos) return out;
    pos = hit + pattern.size();
  }
}

std::string sanitize_cleanup_output(std::string_view reply, const std::string& transcript) {
  std::string untagged = replace_text(replace_text(reply, "<diktat_k_prepisu>"), "</diktat_k_prepisu>");
  std::string_view result = unicode::trim_white_space(strip_quotes(unicode::trim_white_space(untagged)));
  if (result.empty()) return transcript;
  std::size_t original_words = unicode::split_words(transcript).size();
  std::size_t result_words = unicode::split_words(result).size();
  // A reply far longer than the dictation is an answer, not a rewrite.
  if (original_words > 2 && result_words > 2 * original_words + 5) return transcript;
  return std::string(result);
}

}  // namespace dunra
