#pragma once
// Rewriting a raw transcript into written form with a language model. Never fails: whatever
// goes wrong, the transcript comes back as it came in.
#include <string>
#include <vector>

#include "core/config.h"
#include "core/records.h"

namespace dunra {

struct App;

enum class CleanupRoute { Anthropic, Groq, Service };

/// "claude" with an Anthropic key, else Groq with a Groq key, else the service.
CleanupRoute choose_cleanup_route(const Config& config);

/// Blocking; run it on the runtime. Reads the frontmost application once, now.
std::string cleanup_text(App& app, const Config& config, const std::vector<DictEntry>& dictionary,
                         const std::string& text);

}  // namespace dunra
