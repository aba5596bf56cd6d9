#pragma once
// The dictation's calls to the program's own service that are not recognition or cleanup: the
// command rewrite and the short-lived live-recognition key. Blocking; any thread.
#include "pipeline/command_service.h"
#include "pipeline/engines.h"

namespace dunra {

class ServiceCommand final : public CommandService {
 public:
  Result<std::string> rewrite(const Config& settings, const std::string& selection,
                              const std::string& instruction) override;
};

class ServiceEphemeralKeys final : public ServiceKeys {
 public:
  /// The reply's `api_key` (empty when missing) after a 2xx reply; otherwise
  /// "ephemeral HTTP <status>: <message>" or the HTTP client's error text.
  Result<std::string> issue(const Config& settings) override;
};

}  // namespace dunra
