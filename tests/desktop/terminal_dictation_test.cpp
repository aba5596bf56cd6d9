// Dictation into real terminals by the real program: the text reaches the program in the
// terminal through the selection paste, byte for byte, with no ^V and none of the hotkey's own
// key sequences however long it is held, also with Shift, AltGr or a Control kept down over two
// dictations; command mode takes a terminal's own selection from PRIMARY, interrupts nothing and
// sends nothing when nothing is selected there. A terminal with a class of its own is known by
// its process; Emacs and gvim take the same road. With Shift moved the terminal chord still
// works, and with Control moved or no Latin v in the active layout the GTK paste does; a chord
// that cannot be typed leaves the text copied.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "capture/hotkey_binding.h"
#include "capture/terminal_windows.h"
#include "core/settings_file.h"
#include "desktop/dictation_desktop_support.h"
#include "desktop/key_grab_probe.h"
// After the test headers: Xlib names macros (None) that gtest uses as names.
#include <X11/extensions/XTest.h>
#include "desktop/terminal_reader.h"
#include "fakes/fake_http_server.h"
#include "platform/linux/x11/x11_frontmost.h"
#include "support/unicode.h"
#include "test_env.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <gdk/gdkx.h>

namespace dunra::desktop_test {
namespace {

constexpr const char* kDictated = "Žluťoučký kůň úpěl ďábelské ódy — 日本 ✓";
constexpr const char* kSelectedLine = "dobrý den světe";
constexpr auto kHotkeyHold = 3s;  // past X's auto-repeat delay many times over

// Commands that change the keymap while a Keymap lives; the keymap is reset afterwards.
using KeymapChange = std::vector<std::vector<std::string>>;

struct Terminal {
  const char* name;
  std::vector<std::string> command;  // followed by "sh", "-c", the program
  KeymapChange keymap;               // while it runs
};

const KeymapChange kSwappedCaps = {{"setxkbmap", "-option", "ctrl:swapcaps"}};
// Shift_L where Control_L was: a chord typed by key position would press Control.
const KeymapChange kShiftMoved = {{"xmodmap", "-e", "clear shift", "-e", "clear control", "-e", "keycode 37 = Shift_L",
                                   "-e", "keycode 50 = Control_L", "-e", "add shift = Shift_L Shift_R", "-e",
                                   "add control = Control_L Control_R"}};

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

// The keymap changed by `change` while it lives, the test desktop's US layout afterwards.
struct Keymap {
  explicit Keymap(const KeymapChange& change) : changed(!change.empty()) {
    for (const auto& command : change) EXPECT_EQ(run(command, 10s), 0);
  }
  ~Keymap() {
    if (changed) run({"setxkbmap", "-layout", "us", "-option", ""}, 10s);
  }
  bool changed;
};

std::string test_name(const char* words) {
  std::string name;
  for (char c : std::string(words)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

const Terminal kXterm{"xterm", {"xterm", "-fa", "Monospace", "-fs", "10", "-e"}, {}};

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

  void start_program(const Config& config, const std::string& hotkey = "F8") {
    dunra = std::make_unique<DictatingProgram>(config, DUNRA_BINARY, hotkey);
    ASSERT_TRUE(dunra->token_stored());
    ASSERT_TRUE(dunra->start()) << dunra->logs();
    const std::string key = hotkey.substr(hotkey.rfind('+') + 1);
    const unsigned modifier = hotkey == key ? 0 : hotkey.starts_with("Alt") ? Mod1Mask : ControlMask;
    EXPECT_TRUE(grabbed_elsewhere(key.c_str(), modifier))
        << "the program grabs its hotkey\n" << dunra->logs();
  }

  // `key` (F8) held for kHotkeyHold at least while the speech plays.
  void dictate_holding(const std::string& key = "F8") {
    auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(dictate_with_key(key, sink, speech, HotkeyMode::Hold, [&] {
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
  Keymap keymap(GetParam().keymap);
  TerminalWindow terminal(GetParam(), tty_reader(scratch.path(), true, kSelectedLine), scratch.path());
  ASSERT_TRUE(terminal.ready()) << GetParam().name << " did not start or take the focus";

  ASSERT_NO_FATAL_FAILURE(dictate_holding());
  bool arrived = spin_until([&] { return received(scratch.path()) == kDictated; }, 30s);
  EXPECT_TRUE(arrived) << "the terminal's program received '" << visible(received(scratch.path())) << "'\n"
                       << dunra->logs();
  EXPECT_EQ(read_text(scratch.path() / "out").find('\x16'), std::string::npos);
  EXPECT_TRUE(spin_until([&] { return history_holds(dunra->data_dir() / "history.json", kDictated); }, 10s));
  EXPECT_TRUE(spin_until([&] { return dunra->log_text().find("[timing] words=") != std::string::npos; }, 10s));
  EXPECT_TRUE(timing_steps_add_up(dunra->log_text(), {"stop", "encode", "asr", "paste"}));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalDictation,
    ::testing::Values(Terminal{"xterm", {"xterm", "-fa", "Monospace", "-fs", "10", "-e"}, {}},
                      Terminal{"xfce4-terminal", {"xfce4-terminal", "--disable-server", "-x"}, {}},
                      Terminal{"xterm with Shift moved", {"xterm", "-fa", "Monospace", "-fs", "10", "-e"}, kShiftMoved},
                      Terminal{"xterm with a class of its own",
                               {"xterm", "-name", "dropdown", "-class", "Dropdown", "-fa", "Monospace", "-fs", "10", "-e"},
                               {}}),
    [](const auto& info) { return test_name(info.param.name); });

// A session with no window manager (a kiosk, a bare startx): nobody names the active window, so
// the terminal is known by the input focus, given to it or following the pointer over it.
struct FocusWithoutManager {
  const char* name;
  const char* xdotool;  // run on xterm's top-level window, %1
};

class DictationWithoutWindowManager : public DictationIntoTerminals,
                                      public ::testing::WithParamInterface<FocusWithoutManager> {
 protected:
  void SetUp() override {
    if (run({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"}, 5s) == 0) {
      GTEST_SKIP() << "needs a session with no window manager: scripts/test-desktop with DUNRA_TEST_DESKTOP_WM=none";
    }
    DictationIntoTerminals::SetUp();
  }
};

TEST_P(DictationWithoutWindowManager, XtermGetsTheExactText) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kDictated}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  const Terminal xterm{"xterm", {"xterm", "-fa", "Monospace", "-fs", "10", "-e"}, {}};
  TerminalWindow terminal(xterm, tty_reader(scratch.path(), true, kSelectedLine), scratch.path());
  ASSERT_TRUE(spin_until([&] { return std::filesystem::exists(scratch.path() / "ready"); }, 20s));
  ASSERT_EQ(run({"sh", "-c", std::string("xdotool search --sync --classname '^xterm$' ") + GetParam().xdotool}, 10s), 0);
  ASSERT_TRUE(terminal.ready()) << "the focused xterm is not known as the front window";

  ASSERT_NO_FATAL_FAILURE(dictate_holding());
  EXPECT_TRUE(spin_until([&] { return received(scratch.path()) == kDictated; }, 30s))
      << "the terminal's program received '" << visible(received(scratch.path())) << "'\n" << dunra->logs();
  EXPECT_EQ(read_text(scratch.path() / "out").find('\x16'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Focus, DictationWithoutWindowManager,
                         ::testing::Values(FocusWithoutManager{"given", "windowfocus --sync %1"},
                                           FocusWithoutManager{"under_the_pointer", "mousemove --window %1 40 40"}),
                         [](const auto& info) { return std::string(info.param.name); });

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
  TerminalWindow terminal(kXterm, tty_reader(scratch.path(), false, kSelectedLine), scratch.path());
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

// A line selected in one xterm stays the user's middle-click paste after a dictation into another:
// the terminal road lends PRIMARY for its paste and gives it back.
TEST_F(DictationIntoTerminals, TheSelectionMadeBeforeADictationIsWhatAMiddleClickPastesAfterIt) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kDictated}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  const Terminal xterm{"xterm", {"xterm", "-fa", "Monospace", "-fs", "10", "-e"}, {}};
  const auto selecting = scratch.path() / "selecting", dictated = scratch.path() / "dictated";
  std::filesystem::create_directories(selecting);
  std::filesystem::create_directories(dictated);
  TerminalWindow first(xterm, tty_reader(selecting, false, kSelectedLine), selecting);
  ASSERT_TRUE(first.ready());
  ASSERT_EQ(run({"sh", "-c", "xdotool mousemove --window \"$(xdotool getactivewindow)\" 30 8 click --repeat 3 --delay 80 1"},
                10s),
            0);
  ASSERT_TRUE(spin_until([] { return unicode::trim_white_space(primary_text().value_or("")) == kSelectedLine; }, 10s));

  TerminalWindow second(xterm, tty_reader(dictated, true, kSelectedLine), dictated);
  ASSERT_TRUE(spin_until([&] { return std::filesystem::exists(dictated / "ready"); }, 20s));
  ASSERT_TRUE(second.ready());
  ASSERT_NO_FATAL_FAILURE(dictate_holding());
  EXPECT_TRUE(spin_until([&] { return received(dictated) == kDictated; }, 30s))
      << "the terminal's program received '" << visible(received(dictated)) << "'\n" << dunra->logs();

  FocusedEntry target;
  ASSERT_TRUE(target.focus(5s));
  const auto xid = GDK_WINDOW_XID(gtk_widget_get_window(target.window));
  ASSERT_EQ(run({"xdotool", "mousemove", "--window", std::to_string(xid), "20", "10", "click", "2"}, 10s), 0);
  EXPECT_TRUE(spin_until([&] { return unicode::trim_white_space(target.text()) == kSelectedLine; }, 10s))
      << "a middle-click pasted '" << target.text() << "'\n" << dunra->logs();
}

// The GTK window of this process with Control on the Caps Lock key: the paste chord is found by
// its key symbol, and the held hotkey never reaches the window.
TEST_F(DictationIntoTerminals, AGtkWindowGetsThePasteWithControlMovedAndNoPressOfTheHeldHotkey) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kDictated}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  Keymap keymap(kSwappedCaps);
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

// A modifier held with the hotkey, the grab and the listener agree: Shift, and AltGr (the right
// Alt of the Czech layout, Mod5), dictate without a single F8 sequence reaching the terminal.
TEST_F(DictationIntoTerminals, TheHotkeyHeldWithShiftOrAltGrTypesNothing) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kDictated}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  TerminalWindow terminal(kXterm, tty_reader(scratch.path(), true, kSelectedLine), scratch.path());
  ASSERT_TRUE(terminal.ready());
  struct Held {
    KeymapChange keymap;
    const char* modifier;
  };
  const Held cases[] = {{{}, "Shift_L"}, {{{"setxkbmap", "-layout", "cz"}}, "ISO_Level3_Shift"}};
  std::string expected;
  for (const Held& c : cases) {
    SCOPED_TRACE(c.modifier);
    Keymap keymap(c.keymap);
    ASSERT_EQ(run({"xdotool", "keydown", c.modifier}, 5s), 0);
    ASSERT_NO_FATAL_FAILURE(dictate_holding());
    ASSERT_EQ(run({"xdotool", "keyup", c.modifier}, 5s), 0);
    expected += kDictated;
    EXPECT_TRUE(spin_until([&] { return received(scratch.path()) == expected; }, 30s))
        << "the terminal's program received '" << visible(received(scratch.path())) << "'\n" << dunra->logs();
  }
}

// The right Alt, held by its keycode: xdotool would hold the first key of its symbol instead.
struct RightAltHeld {
  static constexpr unsigned kKeycode = 108;
  RightAltHeld() : display(XOpenDisplay(nullptr)) { press(true); }
  ~RightAltHeld() {
    press(false);
    if (display) XCloseDisplay(display);
  }
  void press(bool down) {
    if (!display) return;
    XTestFakeKeyEvent(display, kKeycode, down, CurrentTime);
    XSync(display, False);
  }
  Display* display;
};

// Alt+F8 held with the right Alt, in a keymap set while the program runs (a layout the session
// applies after the program started at login, or xmodmap): where the right Alt is AltGr or sets
// Mod5, it still counts as Alt, the grab covers it, and no F8 reaches the terminal.
TEST_F(DictationIntoTerminals, AltF8HeldWithTheRightAltTypesNothingInAKeymapSetAfterTheStart) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kDictated}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url()), "Alt+F8"));
  TerminalWindow terminal(kXterm, tty_reader(scratch.path(), true, kSelectedLine), scratch.path());
  ASSERT_TRUE(terminal.ready());
  const KeymapChange changes[] = {
      {{"setxkbmap", "-layout", "cz"}},
      {{"xmodmap", "-e", "remove mod1 = Alt_R", "-e", "add mod5 = Alt_R"}},
  };
  std::string expected;
  for (const KeymapChange& change : changes) {
    SCOPED_TRACE(change.at(0).at(0));
    Keymap keymap(change);
    EXPECT_TRUE(spin_until([&] { return grabbed_elsewhere("F8", Mod5Mask); }, 5s)) << dunra->logs();
    {
      RightAltHeld right_alt;
      ASSERT_NO_FATAL_FAILURE(dictate_holding());
    }
    expected += kDictated;
    EXPECT_TRUE(spin_until([&] { return received(scratch.path()) == expected; }, 30s))
        << "the terminal's program received '" << visible(received(scratch.path())) << "'\n" << dunra->logs();
  }
}

// The paste lets go of the Control the user holds; it is pressed back, so that the second press
// of Ctrl+F7 is grabbed as the first was.
TEST_F(DictationIntoTerminals, ControlKeptDownOverTwoDictationsOfCtrlF7TypesNothing) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kDictated}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url()), "Ctrl+F7"));
  TerminalWindow terminal(kXterm, tty_reader(scratch.path(), true, kSelectedLine), scratch.path());
  ASSERT_TRUE(terminal.ready());
  ASSERT_EQ(run({"xdotool", "keydown", "Control_L"}, 5s), 0);
  struct LetGo {
    ~LetGo() { run({"xdotool", "keyup", "Control_L"}, 5s); }
  } let_go;
  std::string expected;
  for (int dictation = 1; dictation <= 2; ++dictation) {
    SCOPED_TRACE(dictation);
    ASSERT_NO_FATAL_FAILURE(dictate_holding("F7"));
    expected += kDictated;
    EXPECT_TRUE(spin_until([&] { return received(scratch.path()) == expected; }, 30s))
        << "the terminal's program received '" << visible(received(scratch.path())) << "'\n" << dunra->logs();
  }
}

// Command mode in a terminal where nothing is selected does nothing: not at first, not after a
// dictation made this program the owner of PRIMARY, not after text was marked in another window.
TEST_F(DictationIntoTerminals, CommandModeWithNothingSelectedInTheTerminalSendsAndTypesNothing) {
  constexpr const char* kCommand = "Příkaz: přelož do angličtiny";
  constexpr const char* kOrdinary = "obyčejný text";
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kCommand}}.dump()));
  service.on("/api/dunra/command", FakeHttpReply::json(200, nlohmann::json{{"text", "rewritten"}}.dump()));
  Config config = service_upload_config(service.base_url());
  config.command_mode = true;
  ASSERT_NO_FATAL_FAILURE(start_program(config));
  TerminalWindow terminal(kXterm, tty_reader(scratch.path(), false, kSelectedLine), scratch.path());
  ASSERT_TRUE(terminal.ready());
  auto dictations = [&] { return service.requests("POST", "/api/dunra/transcribe").size(); };
  // Once the dictation is transcribed, a command with no selection sends nothing after it.
  auto command_ignored = [&](std::size_t dictated) {
    EXPECT_TRUE(spin_until([&] { return dictations() == dictated; }, 30s)) << dunra->logs();
    spin_until([] { return false; }, 3s);
    EXPECT_TRUE(service.requests("POST", "/api/dunra/command").empty()) << dunra->logs();
  };

  ASSERT_NO_FATAL_FAILURE(dictate_holding());
  command_ignored(1);
  EXPECT_EQ(received(scratch.path()), "");

  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kOrdinary}}.dump()));
  ASSERT_NO_FATAL_FAILURE(dictate_holding());
  ASSERT_TRUE(spin_until([&] { return received(scratch.path()) == kOrdinary; }, 30s))
      << "the terminal's program received '" << visible(received(scratch.path())) << "'\n" << dunra->logs();
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kCommand}}.dump()));
  ASSERT_NO_FATAL_FAILURE(dictate_holding());
  command_ignored(3);

  // Text marked in a window of this process, which owns PRIMARY from then on.
  FocusedEntry other;
  ASSERT_TRUE(other.focus(5s));
  other.set_text_selecting("heslo do banky 1234", 0, 19);
  ASSERT_TRUE(spin_until([] { return primary_text() == "heslo do banky 1234"; }, 5s));
  ASSERT_EQ(run({"sh", "-c", "xdotool windowactivate --sync \"$(xdotool search --class XTerm | tail -1)\""}, 10s), 0);
  ASSERT_TRUE(terminal.ready());
  ASSERT_NO_FATAL_FAILURE(dictate_holding());
  command_ignored(4);
  EXPECT_EQ(received(scratch.path()), kOrdinary);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "sigint"));
}

// Where the active layout has no Latin v the chord's v is found in another layout, and where
// none has it, on a keycode lent to it for the chord.
TEST_F(DictationIntoTerminals, AGtkWindowGetsThePasteInLayoutsWithoutALatinV) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kDictated}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  FocusedEntry target;
  for (const char* layout : {"ru,us", "ru"}) {
    SCOPED_TRACE(layout);
    Keymap keymap({{"setxkbmap", "-layout", layout}});
    gtk_entry_set_text(GTK_ENTRY(target.entry), "");
    ASSERT_TRUE(target.focus(5s));
    ASSERT_NO_FATAL_FAILURE(dictate_holding());
    EXPECT_TRUE(spin_until([&] { return target.text() == kDictated; }, 30s))
        << "the entry holds '" << target.text() << "'\n" << dunra->logs();
  }
}

// With no key for the command modifier the chord cannot be typed: the text stays on the clipboard
// for the user, the overlay says so, and the paste is not counted as done.
TEST_F(DictationIntoTerminals, AChordThatCannotBeTypedLeavesTheTextCopied) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kDictated}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  FocusedEntry target;
  ASSERT_TRUE(target.focus(5s));
  Keymap keymap({{"xmodmap", "-e", "keycode 37 = NoSymbol"}});
  ASSERT_NO_FATAL_FAILURE(dictate_holding());
  EXPECT_TRUE(spin_until([&] { return dunra->log_text().find("paste: nevloženo") != std::string::npos; }, 30s))
      << dunra->logs();
  EXPECT_EQ(clipboard_text(), kDictated);
  EXPECT_EQ(target.text(), "");
  EXPECT_EQ(dunra->log_text().find("[timing] words="), std::string::npos) << dunra->logs();
}

// Editors whose Control+V is a command of their own: the text goes in by the selection paste.
struct Editor {
  const char* name;
  // Runs the editor so that it writes what it holds to the file given.
  std::function<std::vector<std::string>(const std::filesystem::path&)> command;
  const char* window_class;
};

class EditorDictation : public DictationIntoTerminals, public ::testing::WithParamInterface<Editor> {};

TEST_P(EditorDictation, TheTextArrivesByTheSelectionPaste) {
  service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kDictated}}.dump()));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  const std::filesystem::path out = scratch.path() / "out";
  Child editor(GetParam().command(out), {{"LC_ALL", "C.UTF-8"}});
  ASSERT_TRUE(spin_until(
      [&] {
        auto front = X11Frontmost().frontmost();
        return std::filesystem::exists(out) && front && front->window_class == GetParam().window_class;
      },
      30s))
      << GetParam().name << " did not start or take the focus";
  ASSERT_NO_FATAL_FAILURE(dictate_holding());
  EXPECT_TRUE(spin_until([&] { return unicode::trim_white_space(read_text(out)) == kDictated; }, 30s))
      << GetParam().name << " holds '" << read_text(out) << "'\n" << dunra->logs();
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EditorDictation,
    ::testing::Values(
        Editor{"Emacs",
               [](const std::filesystem::path& out) {
                 const std::string save = "(let ((coding-system-for-write 'utf-8)) (write-region nil nil \"" +
                                          out.string() + "\" nil 'quiet))";
                 return std::vector<std::string>{
                     "emacs", "-Q", "--eval",
                     "(progn (switch-to-buffer \"dictation\") " + save +
                         " (add-hook 'after-change-functions (lambda (&rest _) " + save + ") nil t))"};
               },
               "Emacs"},
        Editor{"gvim in insert mode",
               [](const std::filesystem::path& out) {
                 return std::vector<std::string>{
                     // Debian's own settings, which map Shift+Insert in the GUI to the selection paste
                     "gvim", "-f", "-n", "-u", "/etc/vim/vimrc", "-U", "NONE", "-N", "--cmd", "set encoding=utf-8",
                     "-c", "call writefile([], '" + out.string() + "')",
                     "-c", "autocmd TextChangedI,TextChanged * call writefile(getline(1, '$'), '" + out.string() + "')",
                     "-c", "startinsert"};
               },
               "Gvim"}),
    [](const auto& info) { return test_name(info.param.name); });

}  // namespace
}  // namespace dunra::desktop_test
