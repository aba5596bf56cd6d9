#pragma once
// The dictionary's terms as the recognition's prompt and the cleanup's names: the sorted unique
// `to` values joined by ", ", cut after the last whole term that fits, so that a large dictionary
// never makes a request too long for the service (or too dear for the model).
#include <cstddef>
#include <string>
#include <vector>

#include "core/records.h"

namespace dunra {

/// The prompt's limit, counted percent-encoded: with it the service's request line stays under
/// 8 KiB.
inline constexpr std::size_t kUploadPromptLimit = 6 * 1024;
/// The names' limit in bytes of UTF-8.
inline constexpr std::size_t kCleanupNamesLimit = 6 * 1024;

/// The upload's prompt: at most kUploadPromptLimit bytes once percent-encoded.
std::string upload_prompt(const std::vector<DictEntry>& dictionary);
/// The cleanup's names: at most kCleanupNamesLimit bytes.
std::string cleanup_names(const std::vector<DictEntry>& dictionary);

}  // namespace dunra
