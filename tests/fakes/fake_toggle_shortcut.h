#pragma once
// A desktop toggle shortcut kept in memory: the keys of each add, in order; `refusal` makes the
// next adds fail with that error (kUnsupportedKey, or a write error).
#include <optional>
#include <string>
#include <vector>

#include "platform/toggle_shortcut.h"

namespace dunra {

class FakeToggleShortcut : public ToggleShortcut {
 public:
  bool available() const override { return is_available; }
  std::optional<std::string> added_key() const override { return key; }
  Result<std::string> add(const HotkeyKeys& keys) override {
    adds.push_back(keys);
    if (refusal) return fail(*refusal);
    // The desktop's form: the codes, as a stand-in that tells keys apart.
    std::string form;
    for (const auto& group : keys) form += (form.empty() ? "" : "+") + std::to_string(group.front());
    key = form;
    return form;
  }
  Result<void> remove() override {
    ++removals;
    if (refusal) return fail(*refusal);
    key.reset();
    return {};
  }

  bool is_available = true;
  std::optional<std::string> key;
  std::optional<std::string> refusal;
  std::vector<HotkeyKeys> adds;
  int removals = 0;
};

}  // namespace dunra
