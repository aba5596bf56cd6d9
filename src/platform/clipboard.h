#pragma once
// The desktop's clipboard (on Linux the CLIPBOARD selection) and, where the desktop has one, the
// selection of the text last marked (on Linux PRIMARY, which terminals paste and copy through).
// Main thread only: other threads reach it through Shell::post_main. While the program owns the clipboard the main loop serves
// other programs' reads, so nothing may keep the main loop waiting for them.
#include <chrono>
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
  /// As write_text, for the marked-text selection as well as the clipboard; where the desktop has
  /// no such selection, the clipboard alone.
  virtual Result<void> write_text_and_marked(const std::string& text) = 0;
  /// Ends the lending of the marked-text selection to the paste that wrote it last with
  /// write_text_and_marked: once any program has read the pasted text after this call, or after
  /// `bound` at the latest, the selection holds `previous` again, or nothing when that is
  /// nullopt. When pastes follow each other before that, the text before the first comes back.
  /// Nothing changes once another program has taken the selection. Where there is no such
  /// selection, nothing happens.
  virtual void give_back_marked_text(std::optional<std::string> previous, std::chrono::milliseconds bound) = 0;
  /// As read_text, from the marked-text selection; nullopt where the desktop has none.
  virtual void read_marked_text(std::function<void(std::optional<std::string>)> done) = 0;
  /// A number that grows whenever any program changes the clipboard's contents.
  virtual std::uint64_t change_count() = 0;
};

}  // namespace dunra
