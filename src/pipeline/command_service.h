#pragma once
// The service's command endpoint: the selected text rewritten by a spoken instruction.
#include <string>
#include <string_view>

#include "core/config.h"
#include "support/result.h"

namespace dunra {

class CommandService {
 public:
  virtual ~CommandService() = default;
  /// POST "/api/dunra/command" {instruction, text}: the reply's `text`, whatever the status.
  /// Fails when the call could not be made, no reply came, or the reply holds no string `text`.
  /// Blocking; runs inside the dictation task.
  virtual Result<std::string> rewrite(const Config& settings, const std::string& selection,
                                      const std::string& instruction) = 0;
};

/// The reply's `text` when the body is JSON with a string `text`, else the failure to report.
Result<std::string> command_reply_text(std::string_view body);

}  // namespace dunra
