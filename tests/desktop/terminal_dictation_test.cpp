// Dictation into real terminals by the real program: the text reaches the program in the
// terminal through the selection paste, byte for byte, with no ^V and none of the hotkey's own
// key sequences however long it is held; command mode takes a terminal's selection from PRIMARY
// and interrupts nothing. With the Control key moved (ctrl:swapcaps) the chords still work.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "capture/hotkey_binding.h"
#include "capture/terminal_windows.h"
#include "core/settings_file.h"
#include "desktop/dictation_desktop_support.h"
#include "desktop/key_grab_probe.h"
#include "desktop/terminal_reader.h"
#include "fakes/fake_http_server.h"
#include "platform/linux/x11/x11_frontmost.h"
#include "support/unicode.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kDictated = "Žluťoučký kůň úpěl ďábelské ódy — 日本 ✓";
constexpr const char* kSelectedLine = "dobrý den světe";
constexpr auto kHotkeyHold = 3s;  // past X's auto-repeat delay many times over

struct Terminal {
  const char* name;
  std::vector<std::string> command;  // followed by "sh", "-c", the program
  bool swap_caps;                     // with Control on the Caps Lock key
};

// A terminal running `program`, holding the focus.
class TerminalWindow {
 public:
  TerminalWindow(const Terminal& terminal, const std::string& program, const std::filesystem::path& dir) : dir_(dir) {
    std::vector<std::string> argv = terminal.command;
    argv.insert(argv.end(), {"sh", "-c", program});
    child_ = std::make_unique<Child>(argv, std::map<std::string, std::string>{{"LC_ALL", "C.UTF-8"}});
  }
  bool ready() {
    return spin_until(
        [&] {
          if (!std::filesystem::exists(dir_ / "ready")) return false;
          auto front = X11Frontmost().frontmost();
          return front && is_terminal_window(*front);
        },
        20s);
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Child> child_;
};

// The keymap with Control and Caps Lock swapped while it lives (when asked for).
struct SwappedCaps {
  explicit SwappedCaps(bool swap) : swapped(swap) {
    if (swapped) {
      EXPECT_EQ(run({"setxkbmap", "-option", "ctrl:swapcaps"}, 10s), 0);
    }
  }
  ~SwappedCaps() {
    if (swapped) run({"setxkbmap", "-option", ""}, 10s);
  }
  bool swapped;
};

class DictationIntoTerminals : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_ready(10s));
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    sink = std::getenv("DUNRA_TEST_MIC_SINK");
    ASSERT_TRUE(sink) << "runs inside scripts/test-desktop";
    ASSERT_TRUE(make_speech(speech, "dobrý den, tohle je diktování do terminálu"));
    // The listener of this process keeps no key: the program's grab is the one that counts.
    rebind_hotkey("");
  }

  void start_program(const Config& config) {
    dunra = std::make_unique<DictatingProgram>(config);
    ASSERT_TRUE(dunra->token_stored());
    ASSERT_TRUE(dunra->start()) << dunra->logs();
    EXPECT_TRUE(grabbed_elsewhere("F8", 0)) << "the program grabs its hotkey\n" << dunra->logs();
  }

  // F8 held for kHotkeyHold at least while the speech plays.
  void dictate_holding() {
    auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(dictate_with_f8(sink, speech, HotkeyMode::Hold, [&] {
      spin_until([] { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(
                                           kHotkeyHold - (std::chrono::steady_clock::now() - pressed)));
    }));
  }

  FakeHttpServer service;
  TempDir scratch;
  std::filesystem::path speech = scratch.path() / "speech.wav";
  const char* sink = nullptr;
  std::unique_ptr<DictatingProgram> dunra;
};

class TerminalDictation : public DictationIntoTerminals, public ::testing::WithParamInterface<Terminal> {};

TEST_P(TerminalDictation, TheTextArrivesByteForByteAndTheHeldHotkeyTypesNothing) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kDictated}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  SwappedCaps keymap(GetParam().swap_caps);
  TerminalWindow terminal(GetParam(), tty_reader(scratch.path(), true, kSelectedLine), scratch.path());
  ASSERT_TRUE(terminal.ready()) << GetParam().name << " did not start or take the focus";

  ASSERT_NO_FATAL_FAILURE(dictate_holding());
  bool arrived = spin_until([&] { return received(scratch.path()) == kDictated; }, 30s);
  EXPECT_TRUE(arrived) << "the terminal's program received '" << visible(received(scratch.path())) << "'\n"
                       << dunra->logs();
  EXPECT_EQ(read_text(scratch.path() / "out").find('\x16'), std::string::npos);
  EXPECT_TRUE(spin_until([&] { return history_holds(dunra->data_dir() / "history.json", kDictated); }, 10s));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalDictation,
    ::testing::Values(Terminal{"xterm", {"xterm", "-fa", "Monospace", "-fs", "10", "-e"}, false},
                      Terminal{"xfce4-terminal", {"xfce4-terminal", "--disable-server", "-x"}, false},
                      Terminal{"xterm with Control on Caps Lock", {"xterm", "-fa", "Monospace", "-fs", "10", "-e"}, true}),
    [](const auto& info) {
      std::string name;
      for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The text xterm holds in PRIMARY, asked for without blocking.
std::optional<std::string> primary_text() {
  std::optional<std::string> text;
  bool done = false;
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_PRIMARY),
      [](GtkClipboard*, const gchar* t, gpointer data) {
        auto* answer = static_cast<std::pair<std::optional<std::string>*, bool*>*>(data);
        if (t) *answer->first = t;
        *answer->second = true;
        delete answer;
      },
      new std::pair<std::optional<std::string>*, bool*>(&text, &done));
  spin_until([&] { return done; }, 5s);
  return done ? text : std::nullopt;
}

TEST_F(DictationIntoTerminals, CommandModeTakesTheSelectedLineFromPrimaryAndInterruptsNothing) {
  service.on("/api/dunra/transcribe",
             FakeHttpReply::json(200, nlohmann::json{{"text", "Příkaz: přelož do angličtiny"}}.dump()));
  service.on("/api/dunra/command", FakeHttpReply::json(200, nlohmann::json{{"text", " good day "}}.dump()));
  Config config = service_upload_config(service.base_url());
  config.command_mode = true;
  ASSERT_NO_FATAL_FAILURE(start_program(config));
  const Terminal xterm{"xterm", {"xterm", "-fa", "Monospace", "-fs", "10", "-e"}, false};
  TerminalWindow terminal(xterm, tty_reader(scratch.path(), false, kSelectedLine), scratch.path());
  ASSERT_TRUE(terminal.ready());

  // A triple click on the first line selects it, as a user does.
  auto front = run({"sh", "-c", "xdotool mousemove --window \"$(xdotool getactivewindow)\" 30 8 click --repeat 3 --delay 80 1"},
                   10s);
  ASSERT_EQ(front, 0);
  ASSERT_TRUE(spin_until(
      [] {
        auto text = primary_text();
        return text && unicode::trim_white_space(*text) == kSelectedLine;
      },
      10s))
      << "xterm's selection: " << primary_text().value_or("(none)");

  ASSERT_NO_FATAL_FAILURE(dictate_holding());
  ASSERT_TRUE(spin_until([&] { return !service.requests("POST", "/api/dunra/command").empty(); }, 30s)) << dunra->logs();
  auto commands = service.requests("POST", "/api/dunra/command");
  ASSERT_EQ(commands.size(), 1u);
  auto body = nlohmann::json::parse(commands[0].body, nullptr, false);
  EXPECT_EQ(body.value("instruction", ""), "přelož do angličtiny");
  EXPECT_EQ(unicode::trim_white_space(body.value("text", "")), kSelectedLine);

  // The rewrite reaches the program, which was never interrupted.
  EXPECT_TRUE(spin_until([&] { return received(scratch.path()) == "good day"; }, 20s))
      << "the terminal's program received '" << visible(received(scratch.path())) << "'\n" << dunra->logs();
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "sigint"));
  EXPECT_EQ(read_text(scratch.path() / "out").find('\x03'), std::string::npos);
}

// The GTK window of this process with Control on the Caps Lock key: the paste chord is found by
// its key symbol, and the held hotkey never reaches the window.
TEST_F(DictationIntoTerminals, AGtkWindowGetsThePasteWithControlMovedAndNoPressOfTheHeldHotkey) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kDictated}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  SwappedCaps keymap(true);
  FocusedEntry target;
  ASSERT_TRUE(target.focus(5s));
  static int f8_presses;
  f8_presses = 0;
  g_signal_connect(target.window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer) {
                     if (key->keyval == GDK_KEY_F8) ++f8_presses;
                     return FALSE;
                   }),
                   nullptr);

  ASSERT_NO_FATAL_FAILURE(dictate_holding());
  EXPECT_TRUE(spin_until([&] { return target.text() == kDictated; }, 30s))
      << "the entry holds '" << target.text() << "'\n" << dunra->logs();
  EXPECT_EQ(f8_presses, 0);
}

}  // namespace
}  // namespace dunra::desktop_test
