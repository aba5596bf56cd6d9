// The real program's road from the release of the hotkey to the text in the front window, on the
// test desktop it runs in: under Xvfb (xdotool's key, a GTK window of this process) and in the
// sway session (the session's virtual keyboard, a native GTK window of its own). `make bench`
// runs it in both, one after the other, so that the two figures come from the same machine and
// run. The service answers at once: what is measured is the program's own road, the recording's
// end, the upload over loopback and the paste, as a user waits for it.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>  // before X11's macros, which the desktop tests' helpers (on gtest) meet

#include <fmt/format.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "desktop/dictation_desktop_support.h"
#include "desktop/sway_desktop_support.h"
#include "fakes/fake_http_server.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

using Steady = std::chrono::steady_clock;

constexpr const char* kText = "ahoj jak se máš";

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The front window of the session and the key that dictates into it.
struct Session {
  std::string label;
  HotkeyAction f8;
  std::function<std::string()> text;
  std::unique_ptr<FocusedEntry> x11_window;
  std::unique_ptr<SwayTarget> sway_window;
};

std::optional<Session> front_window() {
  Session session;
  if (in_sway_session()) {
    auto& keyboard = TestKeyboard::session();
    session.sway_window = std::make_unique<SwayTarget>(WindowKind::NativeGtk, "dunra-bench-gtk");
    if (!keyboard.ready() || !session.sway_window->ready() || !session.sway_window->focus()) return std::nullopt;
    session.label = "sway, a native GTK window, the virtual keyboard";
    session.f8 = keyboard.hotkey(KEY_F8);
    session.text = [window = session.sway_window.get()] { return window->text(); };
    return session;
  }
  if (!display_ready(10s) || !gtk_init_check(nullptr, nullptr)) return std::nullopt;
  session.x11_window = std::make_unique<FocusedEntry>();
  if (!session.x11_window->focus(5s)) return std::nullopt;
  session.label = "X11, a GTK window, XTest";
  session.f8 = [](bool down) { return run({"xdotool", down ? "keydown" : "keyup", "F8"}, 5s) == 0; };
  session.text = [window = session.x11_window.get()] { return window->text(); };
  return session;
}

void BM_KeyReleaseToText(benchmark::State& state) {
  const char* sink = std::getenv("DUNRA_TEST_MIC_SINK");
  if (!sink) return state.SkipWithError("runs inside scripts/test-desktop");
  FakeHttpServer service;
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kText}}.dump()));
  DictatingProgram dunra(service_upload_config(service.base_url()));
  TempDir scratch;
  const auto speech = scratch.path() / "speech.wav";
  if (!make_speech(speech, kText) || !dunra.token_stored()) return state.SkipWithError("no speech or keyring");
  if (!dunra.start()) return state.SkipWithError("the program did not start");
  auto session = front_window();
  if (!session) return state.SkipWithError("no front window to dictate into");
  state.SetLabel(session->label);

  Steady::time_point released;
  auto f8 = [&](bool down) {
    if (!down) released = Steady::now();
    return session->f8(down);
  };
  std::size_t dictations = 0;
  for (auto _ : state) {
    ++dictations;
    if (!dictate_with(f8, sink, speech)) return state.SkipWithError("the dictation did not start");
    // Polled every millisecond, the main loop run in between (the X11 window is this process's).
    auto arrived = [&] { return count_of(session->text(), kText) >= dictations; };
    while (!arrived()) {
      if (Steady::now() - released > 20s) {
        return state.SkipWithError(fmt::format("dictation {} did not arrive", dictations).c_str());
      }
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(1ms);
    }
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - released).count());
  }
}
BENCHMARK(BM_KeyReleaseToText)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dunra::desktop_test

BENCHMARK_MAIN();
