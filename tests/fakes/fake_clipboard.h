#pragma once
// An in-process Clipboard: the text it holds (and the marked text), a change counter, and a knob to make writes fail.
#include <optional>
#include <string>

#include "platform/clipboard.h"

namespace dunra {

class FakeClipboard : public Clipboard {
 public:
  Result<void> write_text(const std::string& value) override {
    ++writes;
    if (!writable) return fail("clipboard owned by nobody");
    text = value;
    ++changes;
    return {};
  }
  Result<void> write_text_and_marked(const std::string& value) override {
    auto written = write_text(value);
    if (written) marked = value;
    return written;
  }
  void read_text(std::function<void(std::optional<std::string>)> done) override { done(text); }
  void read_marked_text(std::function<void(std::optional<std::string>)> done) override { done(marked); }
  std::uint64_t change_count() override { return changes; }

  bool writable = true;
  int writes = 0;
  std::optional<std::string> text;
  std::optional<std::string> marked;  // the selection of marked text (PRIMARY)
  std::uint64_t changes = 0;
};

}  // namespace dunra
