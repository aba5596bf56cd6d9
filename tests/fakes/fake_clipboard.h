#pragma once
// An in-process Clipboard: the text it holds (and the marked text), a change counter, and a knob to make writes fail.
#include <chrono>
#include <optional>
#include <vector>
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
  void give_back_marked_text(std::optional<std::string> previous, std::chrono::milliseconds bound) override {
    given_back.push_back({marked, previous, bound});
    returning = std::move(previous);
  }
  /// The marked text as a paste reads it; what was being given back is given back then.
  std::optional<std::string> read_marked_for_paste() {
    std::optional<std::string> read = marked;
    if (returning) marked = std::move(*returning);
    returning.reset();
    return read;
  }
  void read_text(std::function<void(std::optional<std::string>)> done) override { done(text); }
  void read_marked_text(std::function<void(std::optional<std::string>)> done) override { done(marked); }
  std::uint64_t change_count() override { return changes; }

  bool writable = true;
  int writes = 0;
  std::optional<std::string> text;
  std::optional<std::string> marked;  // the selection of marked text (PRIMARY)
  std::uint64_t changes = 0;
  struct GivenBack {
    std::optional<std::string> lent, previous;
    std::chrono::milliseconds bound;
    bool operator==(const GivenBack&) const = default;
  };
  std::vector<GivenBack> given_back;  // each call of give_back_marked_text, with what it replaced
  std::optional<std::optional<std::string>> returning;  // the marked text once a paste has read it
};

}  // namespace dunra
