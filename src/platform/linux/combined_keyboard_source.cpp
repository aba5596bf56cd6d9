#include "platform/linux/combined_keyboard_source.h"

#include <chrono>
#include <thread>

namespace dunra {

namespace {
constexpr auto kRetry = std::chrono::seconds(2);
}

CombinedKeyboardSource::CombinedKeyboardSource(KeyboardSource& main, KeyboardSource& second, std::string note)
    : main_(main), second_(second), note_(std::move(note)) {}

Result<void> CombinedKeyboardSource::run(const KeyEventSink& sink) {
  {
    std::lock_guard lock(deliver_mutex_);
    deliver_ = sink.deliver;
  }
  // The second source's run cannot be ended from outside: like the listener's own thread, its
  // thread lasts as long as the process.
  std::call_once(second_started_, [this] { std::thread([this] { listen_second(); }).detach(); });
  KeyEventSink main_sink = sink;
  main_sink.deliver = [this](const KeyEvent& event) { deliver(event); };
  auto ran = main_.run(main_sink);
  std::lock_guard lock(deliver_mutex_);
  deliver_ = nullptr;
  return ran;
}

void CombinedKeyboardSource::listen_second() {
  for (;;) {
    KeyEventSink sink{
        // A new connection keeps nothing yet.
        .running =
            [this] {
              std::optional<KeptKey> kept;
              {
                std::lock_guard lock(kept_mutex_);
                kept = kept_;
              }
              (void)second_.keep_from_focus(kept);
            },
        // What the main source finds held counts.
        .held = [](const std::vector<std::uint16_t>&) {},
        .deliver = [this](const KeyEvent& event) { deliver(event); },
    };
    (void)second_.run(sink);
    std::this_thread::sleep_for(kRetry);
  }
}

void CombinedKeyboardSource::deliver(const KeyEvent& event) {
  std::lock_guard lock(deliver_mutex_);
  if (deliver_) deliver_(event);
}

Result<void> CombinedKeyboardSource::keep_from_focus(std::optional<KeptKey> key) {
  {
    std::lock_guard lock(kept_mutex_);
    kept_ = key;
  }
  auto main = main_.keep_from_focus(key);
  auto second = second_.keep_from_focus(key);
  return main ? second : main;
}

std::optional<RouteNote> CombinedKeyboardSource::hotkey_route_missing() const {
  std::optional<RouteNote> missing = main_.hotkey_route_missing();
  // The pages say what the second source gives in their own words; the log says it here.
  if (missing && !missing->log_text.empty() && !note_.empty()) missing->log_text += " " + note_;
  return missing;
}

}  // namespace dunra
