#pragma once
// An in-process KeyboardSource: each run() plays the next scripted session (a list of events,
// or a failure) and returns, as a source whose connection then ended. Any thread.
#include <deque>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/keyboard.h"

namespace dunra {

class FakeKeyboardSource : public KeyboardSource {
 public:
  /// A session that finds `held` held as it begins, then plays `events`.
  struct Listened {
    std::vector<std::uint16_t> held;
    std::vector<KeyEvent> events;
  };
  using Session = std::variant<std::vector<KeyEvent>, std::string, Listened>;  // nothing held first, or a failure

  bool listening_allowed() override {
    std::lock_guard lock(mutex_);
    ++permission_checks;
    return allowed;
  }
  bool request_listening() override {
    std::lock_guard lock(mutex_);
    ++listening_requests;
    return allowed;
  }
  void request_input_monitoring() override {
    std::lock_guard lock(mutex_);
    ++input_monitoring_requests;
  }
  Result<void> run(const KeyEventSink& sink) override {
    Session session;
    {
      std::lock_guard lock(mutex_);
      ++runs;
      if (sessions_.empty()) return {};
      session = std::move(sessions_.front());
      sessions_.pop_front();
    }
    if (auto* failure = std::get_if<std::string>(&session)) return fail(*failure);
    Listened listened;
    if (auto* events = std::get_if<std::vector<KeyEvent>>(&session)) listened.events = std::move(*events);
    else listened = std::move(std::get<Listened>(session));
    sink.running();
    sink.held(listened.held);
    for (const KeyEvent& e : listened.events) sink.deliver(e);
    return {};
  }

  Result<void> keep_from_focus(std::optional<KeptKey> key) override {
    std::lock_guard lock(mutex_);
    kept.push_back(key);
    if (key && refused == key) return fail("kept by another program");
    return {};
  }

  void add_session(Session session) {
    std::lock_guard lock(mutex_);
    sessions_.push_back(std::move(session));
  }

  // Knobs and counters (read them once the listener thread has stopped).
  bool allowed = true;
  int permission_checks = 0;
  int listening_requests = 0;
  int input_monitoring_requests = 0;
  int runs = 0;
  std::vector<std::optional<KeptKey>> kept;  // every keep_from_focus, in order
  std::optional<KeptKey> refused;           // the key another program keeps

 private:
  std::mutex mutex_;
  std::deque<Session> sessions_;
};

inline KeyEvent key_down(std::uint16_t code) { return {KeyEventKind::Down, code, true}; }
inline KeyEvent key_up(std::uint16_t code) { return {KeyEventKind::Up, code, false}; }
inline KeyEvent flags(std::uint16_t code, bool held) { return {KeyEventKind::FlagsChanged, code, held}; }

}  // namespace dunra
