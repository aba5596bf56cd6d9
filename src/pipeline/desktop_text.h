#pragma once
// What the dictation does with the focused application's text: paste into it, copy its
// selection, read the clipboard. A seam over paste_text, cmd_combo and the clipboard, so the
// pipeline runs against fakes in tests. Blocking calls: the blocking pool only.
#include <cstdint>
#include <optional>
#include <string>

#include "support/result.h"

namespace dunra {

/// The clipboard as read at one moment.
struct ClipboardRead {
  std::optional<std::string> text;           // nullopt: no text, or it could not be read
  std::optional<std::uint64_t> change_count;  // nullopt: the platform does not count changes
};

class DesktopText {
 public:
  virtual ~DesktopText() = default;
  /// Puts `text` on the clipboard and types the paste chord. Fails, typing nothing, when the
  /// clipboard could not be written.
  virtual Result<void> paste(const std::string& text) = 0;
  /// Types the copy chord into the focused application.
  virtual void copy_chord() = 0;
  virtual ClipboardRead read_clipboard() = 0;
};

}  // namespace dunra
