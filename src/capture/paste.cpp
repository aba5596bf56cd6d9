#include "capture/paste.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "capture/main_thread.h"
#include "capture/own_key_events.h"
#include "capture/terminal_windows.h"
#include "core/app.h"
#include "core/log.h"
#include "platform/clipboard.h"
#include "platform/key_injector.h"
#include "support/clock.h"

namespace dunra {

namespace {

constexpr std::uint16_t kCommandKey = 55;
constexpr auto kPastePause = std::chrono::milliseconds(45);

Result<void> write_clipboard(App& app, const std::string& text, bool with_marked) {
  auto written = ask_main_thread<Result<void>>(app, [&app, text, with_marked](auto reply) {
    reply(with_marked ? app.clipboard->write_text_and_marked(text) : app.clipboard->write_text(text));
  });
  if (!written) return fail("the main loop did not take the text");
  return *written;
}

// Posts one event, registered first so that the key listener knows it for ours.
bool post(App& app, KeyEventSource& source, const SyntheticKey& key) {
  OWN_KEY_EVENTS.expect(key.heard_as, key.down, app.clock->now());
  if (source.post(key)) return true;
  OWN_KEY_EVENTS.withdraw(key.heard_as, key.down);
  return false;
}

}  // namespace

Result<PasteOutcome> paste_text(App& app, const std::string& text) {
  // Terminals differ in which selection Shift+Insert reads: both hold the text.
  const bool terminal = terminal_has_focus(app);
  if (auto written = write_clipboard(app, text, terminal); !written) {
    append_log("mac: paste — schránku se nepodařilo zapsat: " + written.error());
    return fail(written.error());
  }
  app.clock->sleep_for(kPastePause);
  auto typed = terminal ? key_chord(app, kKeyShift, kKeyInsert) : cmd_combo(app, kKeyV);
  if (!typed) {
    append_log("paste: nevloženo, text zůstal ve schránce — " + typed.error());
    return PasteOutcome::Copied;
  }
  return PasteOutcome::Typed;
}

Result<void> cmd_combo(App& app, std::uint16_t key) { return key_chord(app, kCommandKey, key); }

Result<void> key_chord(App& app, std::uint16_t modifier, std::uint16_t key) {
  auto source = app.injector->open();
  if (!source) {
    append_log("mac: cmd_combo — CGEventSource selhal");
    return fail(source.error());
  }
  // Every event is made before any is posted, so that a press is posted only with its release.
  const bool command = modifier == kCommandKey;
  std::array<std::optional<SyntheticKey>, 4> events = {
      (*source)->create(modifier, true, command),
      (*source)->create(key, true, command),
      (*source)->create(key, false, command),
      (*source)->create(modifier, false, false),
  };
  if (std::ranges::any_of(events, [](const auto& event) { return !event.has_value(); })) {
    return fail("the chord's keys cannot be typed with this keyboard layout");
  }
  // The chord carries its modifier alone: modifiers the user still holds are let go.
  for (const SyntheticKey& release : (*source)->held_modifier_releases()) post(app, **source, release);
  bool whole = true;
  for (const auto& event : events) whole = post(app, **source, *event) && whole;
  if (!whole) return fail("the system did not take the chord's key events");
  return {};
}

}  // namespace dunra
