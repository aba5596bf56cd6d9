#pragma once
// The dictation tests of the Wayland sessions: the real program started in a private home with
// a loopback service answering one text, the session's test keyboard holding or pressing its
// hotkey while speech plays into the virtual microphone, and what the program kept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/settings_file.h"
#include "desktop/dictation_desktop_support.h"
#include "desktop/wayland_desktop_support.h"
#include "fakes/fake_http_server.h"
#include "test_env.h"

namespace dunra::desktop_test {

/// What the program logs for a text it typed into the front window.
constexpr const char* kPastedLine = "[timing] words=";

class WaylandDictation : public ::testing::Test {
 protected:
  /// The service answers `text` to each dictation of `words`. Call from SetUp once the session
  /// is known to be the right one.
  void prepare(const std::string& text, const std::string& words) {
    sink = std::getenv("DUNRA_TEST_MIC_SINK");
    ASSERT_TRUE(sink);
    keyboard = &TestKeyboard::session();
    ASSERT_TRUE(keyboard->ready()) << "the test keyboard did not start";
    ASSERT_TRUE(make_speech(speech, words));
    service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", text}}.dump()));
  }

  /// The program (or `binary`) with `config` and `env`; on Wayland it returns once the shell logged
  /// its routes, the last thing it binds.
  void start_program(const Config& config, const std::string& binary = DUNRA_BINARY,
                     const std::map<std::string, std::string>& env = {}) {
    dunra = std::make_unique<DictatingProgram>(config, binary);
    ASSERT_TRUE(dunra->token_stored());
    ASSERT_TRUE(dunra->start(env)) << dunra->logs();
    if (!std::getenv("WAYLAND_DISPLAY")) return;
    ASSERT_TRUE(spin_until([&] { return dunra->log_text().find("wayland: overlay") != std::string::npos; }, 20s))
        << dunra->logs();
  }

  /// A dictation with the test keyboard's `key`, held (or pressed twice in toggle mode) while
  /// `while_held` runs; by default the key is held for `hold`.
  void dictate(unsigned key = KEY_F8, HotkeyMode mode = HotkeyMode::Hold, std::function<void()> while_held = {}) {
    if (!while_held) while_held = [] { spin_until([] { return false; }, hold); };
    ASSERT_TRUE(dictate_with(keyboard->hotkey(key), sink, speech, mode, while_held)) << dunra->logs();
  }

  bool history_has(const std::string& text) { return history_holds(dunra->data_dir() / "history.json", text); }

  /// Past the auto-repeat delay many times over.
  static constexpr auto hold = 3s;

  TestKeyboard* keyboard = nullptr;
  FakeHttpServer service;
  TempDir scratch;
  std::filesystem::path speech = scratch.path() / "speech.wav";
  const char* sink = nullptr;
  std::unique_ptr<DictatingProgram> dunra;  // ended first
};

}  // namespace dunra::desktop_test
