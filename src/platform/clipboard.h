#pragma once
// The desktop's clipboard (on Linux the CLIPBOARD selection). Main thread only: other threads
// reach it through Shell::post_main. While the program owns the clipboard the main loop serves
// other programs' reads, so nothing may keep the main loop waiting for them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "support/result.h"

namespace dunra {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  /// Replaces the clipboard's contents by `text` as plain text. Fails, with the reason, when
  /// the clipboard could not be taken; its contents are then unchanged.
  virtual Result<void> write_text(const std::string& text) = 0;
  /// Asks for the clipboard's text; `done` runs later on the main thread with the text, or
  /// nullopt when the clipboard holds no text or its owner did not answer.
  virtual void read_text(std::function<void(std::optional<std::string>)> done) = 0;
  /// A number that grows whenever any program changes the clipboard's contents.
  virtual std::uint64_t change_count() = 0;
};

}  // namespace dunra
