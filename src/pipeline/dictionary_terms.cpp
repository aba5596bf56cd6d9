#include "pipeline/dictionary_terms.h"

#include <string_view>

#include "core/text_helpers.h"

namespace dunra {
namespace {

constexpr std::string_view kSeparator = ", ";

std::vector<std::string> targets_of(const std::vector<DictEntry>& dictionary) {
  std::vector<std::string> targets;
  targets.reserve(dictionary.size());
  for (const auto& entry : dictionary) targets.push_back(entry.to);
  return targets;
}

// The terms in their order, as many whole ones as keep the size that `size_of` counts within
// `limit`.
template <class SizeOf>
std::string join_within(const std::vector<std::string>& terms, std::size_t limit, SizeOf size_of) {
  std::string joined;
  std::size_t size = 0;
  for (const auto& term : terms) {
    std::size_t more = size_of(term) + (joined.empty() ? 0 : size_of(kSeparator));
    if (size + more > limit) break;
    if (!joined.empty()) joined += kSeparator;
    joined += term;
    size += more;
  }
  return joined;
}

}  // namespace

std::string upload_prompt(const std::vector<DictEntry>& dictionary) {
  return join_within(unique_terms(targets_of(dictionary)), kUploadPromptLimit,
                     [](std::string_view text) { return percent_encode(text).size(); });
}

std::string cleanup_names(const std::vector<DictEntry>& dictionary) {
  return join_within(unique_terms(targets_of(dictionary)), kCleanupNamesLimit,
                     [](std::string_view text) { return text.size(); });
}

}  // namespace dunra
