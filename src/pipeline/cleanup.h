#pragma once
// Rewriting a raw transcript into written form with a language model. Never fails: whatever
// goes wrong, the transcript comes back as it came in.
#include <chrono>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/records.h"
#include "pipeline/engines.h"

namespace dunra {

struct App;

enum class CleanupRoute { Anthropic, Groq, Service };

/// "claude" with an Anthropic key, else Groq with a Groq key, else the service.
CleanupRoute choose_cleanup_route(const Config& config);

/// Every route's whole-request time-out.
inline constexpr std::chrono::milliseconds kLanguageModelTimeout{30'000};

/// Blocking; run it on the runtime. Reads the frontmost application once, now.
std::string cleanup_text(App& app, const Config& config, const std::vector<DictEntry>& dictionary,
                         const std::string& text, std::chrono::milliseconds timeout = kLanguageModelTimeout);

/// The dictation's cleanup over cleanup_text, reading the application in front through `app`.
class LanguageModelCleanup final : public Cleanup {
 public:
  explicit LanguageModelCleanup(App& app) : app_(app) {}
  std::string cleanup_text(const Config& settings, const std::vector<DictEntry>& dictionary,
                           const std::string& text) override {
    return dunra::cleanup_text(app_, settings, dictionary, text);
  }
  void warm_up(const Config& settings) override;

 private:
  App& app_;
};

}  // namespace dunra
