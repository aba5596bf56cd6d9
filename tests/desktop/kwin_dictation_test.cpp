// Dictation by the real program on KWin (the test desktop's --kwin session), the hotkey pressed
// through KWin's fake input: held with a native GTK window or a native terminal in front, each
// gets exactly the text and none of the hotkey's own key, and the GTK window keeps the focus; the
// microphone closes once the dictation ended; toggle mode; a rebind moves KDE's shortcut; the
// front window's class picks the writing style; the quit leaves no shortcut and no script. The same program
// without the desktop entry that asks for fake input copies the text, and never reports it pasted.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/settings_file.h"
#include "desktop/dictation_desktop_support.h"
#include "desktop/page_probe.h"
#include "desktop/sway_desktop_support.h"
#include "desktop/tray_under_test.h"
#include "fakes/fake_http_server.h"
#include "pipeline/cleanup_prompt.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

constexpr const char* kKwinText = "Příliš žluťoučký kůň úpěl ďábelské ódy — 日本 ✓";
constexpr auto kKwinHold = 3s;
constexpr const char* kPastedLine = "[timing] words=";

bool on_session_bus(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean owned = false;
  if (reply) g_variant_get(reply, "(b)", &owned);
  if (reply) g_variant_unref(reply);
  return owned;
}

/// Whether the tests run in the test desktop's KWin session.
bool in_kwin_session() {
  if (!std::getenv("WAYLAND_DISPLAY") || std::getenv("SWAYSOCK")) return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  bool kwin = bus && on_session_bus(bus, "org.kde.KWin");
  if (bus) g_object_unref(bus);
  return kwin;
}

/// The desktop entry that has KWin offer fake input to `program` (found by its path).
std::filesystem::path fake_input_entry(const std::string& program) {
  return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications" /
         (std::filesystem::path(program).filename().string() + ".desktop");
}

void allow_fake_input(const std::string& program) {
  std::filesystem::create_directories(fake_input_entry(program).parent_path());
  std::ofstream(fake_input_entry(program)) << "[Desktop Entry]\nType=Application\nName=test\nExec=" << program
                                           << "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
}

// foot 1.13 dies of a division by zero on KWin's virtual output (it has no physical size), so
// the terminal is xfce4-terminal, a GTK one, native on Wayland as well.
enum class KwinWindow { kGtk, kTerminal };

/// A window KWin gives the focus as it maps it, recording what reaches it: a GTK window, or the
/// terminal running a raw-tty reader.
class KwinTarget {
 public:
  KwinTarget(KwinWindow kind, std::string id) : kind_(kind) {
    std::vector<std::string> argv = {DUNRA_TEXT_WINDOW, id, dir_.path().string()};
    if (kind == KwinWindow::kTerminal) {
      argv = {"xfce4-terminal", "--disable-server", "-x", "sh", "-c", tty_reader(dir_.path(), true)};
    }
    int log = open((dir_.path() / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    child_ = std::make_unique<Child>(argv, std::map<std::string, std::string>{{"GDK_BACKEND", "wayland"},
                                                                              {"LC_ALL", "C.UTF-8"}},
                                     log, true);
    if (log >= 0) close(log);
  }
  bool ready() {
    return spin_until([&] { return std::filesystem::exists(dir_.path() / "ready"); }, 20s);
  }
  std::string text() const {
    return kind_ == KwinWindow::kGtk ? read_text(dir_.path() / "text") : received(dir_.path());
  }
  std::filesystem::path keys() const { return dir_.path() / "keys"; }
  /// The GTK window's changes of focus since it started, "in\n" for the first.
  std::string focus_changes() const { return read_text(dir_.path() / "focus"); }
  bool got_f8() const {
    if (kind_ == KwinWindow::kGtk) return read_text(keys()).find("F8\n") != std::string::npos;
    return text().find("\x1b[19~") != std::string::npos;
  }

 private:
  KwinWindow kind_;
  TempDir dir_;
  std::unique_ptr<Child> child_;
};

class KwinDictation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!in_kwin_session()) GTEST_SKIP() << "runs in scripts/test-desktop --kwin";
    sink = std::getenv("DUNRA_TEST_MIC_SINK");
    ASSERT_TRUE(sink);
    allow_fake_input(DUNRA_TEST_KEYBOARD);
    allow_fake_input(DUNRA_BINARY);
    allow_fake_input(DUNRA_PROBE_BINARY);
    keyboard = &TestKeyboard::session();
    ASSERT_TRUE(keyboard->ready()) << "the test keyboard did not start";
    ASSERT_TRUE(make_speech(speech, "dobrý den, tohle je diktování v kde"));
    service.on("/api/dunra/transcribe", FakeHttpReply::json(200, nlohmann::json{{"text", kKwinText}}.dump()));
  }

  void start_program(const Config& config, const std::string& binary = DUNRA_BINARY) {
    dunra = std::make_unique<DictatingProgram>(config, binary);
    ASSERT_TRUE(dunra->token_stored());
    ASSERT_TRUE(dunra->start()) << dunra->logs();
    // The shortcut is bound once the shell runs.
    ASSERT_TRUE(spin_until([&] { return dunra->log_text().find("overlay") != std::string::npos; }, 20s))
        << dunra->logs();
  }

  void dictate(unsigned key = KEY_F8, HotkeyMode mode = HotkeyMode::Hold) {
    ASSERT_TRUE(dictate_with(keyboard->hotkey(key), sink, speech, mode,
                             [] { spin_until([] { return false; }, kKwinHold); }))
        << dunra->logs();
  }

  bool history_has(const std::string& text) { return history_holds(dunra->data_dir() / "history.json", text); }

  TestKeyboard* keyboard = nullptr;
  FakeHttpServer service;
  TempDir scratch;
  std::filesystem::path speech = scratch.path() / "speech.wav";
  const char* sink = nullptr;
  std::unique_ptr<DictatingProgram> dunra;  // ended first
};

struct KwinFront {
  const char* name;
  KwinWindow kind;
};

void PrintTo(const KwinFront& front, std::ostream* out) { *out << front.name; }

class KwinHeldHotkey : public KwinDictation, public ::testing::WithParamInterface<KwinFront> {};

TEST_P(KwinHeldHotkey, TheTextArrivesExactlyTheFocusStaysAndTheMicrophoneCloses) {
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  KwinTarget target(GetParam().kind, std::string("dunra-test-") + GetParam().name);
  ASSERT_TRUE(target.ready()) << GetParam().name << " did not start";

  ASSERT_NO_FATAL_FAILURE(dictate());
  EXPECT_TRUE(spin_until([&] { return target.text() == kKwinText; }, 30s))
      << GetParam().name << " received '" << visible(target.text()) << "'\n" << dunra->logs();
  EXPECT_FALSE(target.got_f8()) << "the held hotkey reached the window";
  // The overlay came and went without taking the focus (the GTK window tells its changes).
  if (GetParam().kind == KwinWindow::kGtk) EXPECT_EQ(target.focus_changes(), "in\n");
  EXPECT_NE(dunra->log_text().find(kPastedLine), std::string::npos);
  EXPECT_TRUE(spin_until([&] { return history_has(kKwinText); }, 10s));
  EXPECT_TRUE(spin_until([] { return !program_records(); }, 10s)) << "the microphone is still open";
}

INSTANTIATE_TEST_SUITE_P(Fronts, KwinHeldHotkey,
                         ::testing::Values(KwinFront{"gtk", KwinWindow::kGtk},
                                           KwinFront{"terminal", KwinWindow::kTerminal}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KwinDictation, InToggleModeAPressStartsAndTheNextPressStops) {
  Config config = service_upload_config(service.base_url());
  config.hotkey_mode = "toggle";
  ASSERT_NO_FATAL_FAILURE(start_program(config));
  KwinTarget window(KwinWindow::kGtk, "dunra-test-gtk");
  ASSERT_TRUE(window.ready());

  ASSERT_NO_FATAL_FAILURE(dictate(KEY_F8, HotkeyMode::Toggle));
  EXPECT_TRUE(spin_until([&] { return window.text() == kKwinText; }, 30s))
      << "the window received '" << visible(window.text()) << "'\n" << dunra->logs();
  EXPECT_FALSE(window.got_f8());
  EXPECT_TRUE(spin_until([] { return !program_records(); }, 10s)) << "the microphone is still open";
}

TEST_F(KwinDictation, ARebindMovesTheShortcutAndTheOldKeyTypesAgain) {
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url()), DUNRA_PROBE_BINARY));
  KwinTarget window(KwinWindow::kGtk, "dunra-test-gtk");
  ASSERT_TRUE(window.ready());
  PageProbe probe(dunra->probe_socket());
  ASSERT_TRUE(save_hotkey(probe, "F9"));

  ASSERT_TRUE(keyboard->tap(KEY_F8));
  EXPECT_TRUE(spin_until([&] { return window.got_f8(); }, 5s)) << "F8 is still bound\n" << dunra->logs();
  ASSERT_NO_FATAL_FAILURE(dictate(KEY_F9));
  EXPECT_TRUE(spin_until([&] { return window.text() == kKwinText; }, 30s))
      << "the window received '" << visible(window.text()) << "'\n" << dunra->logs();
  EXPECT_EQ(read_text(window.keys()).find("F9\n"), std::string::npos) << "the held F9 reached the window";
}

TEST_F(KwinDictation, TheFrontWindowsClassPicksTheWritingStyle) {
  service.on("/api/dunra/cleanup", FakeHttpReply::json(200, nlohmann::json{{"text", kKwinText}}.dump()));
  Config config = service_upload_config(service.base_url());
  config.cleanup = true;
  config.style.work = {"formal", "thorough"};
  ASSERT_NO_FATAL_FAILURE(start_program(config));
  KwinTarget window(KwinWindow::kGtk, "dunra-test-slack");  // of the "work" category
  ASSERT_TRUE(window.ready());

  ASSERT_NO_FATAL_FAILURE(dictate());
  ASSERT_TRUE(spin_until([&] { return !service.requests("POST", "/api/dunra/cleanup").empty(); }, 30s))
      << dunra->logs();
  std::string system =
      nlohmann::json::parse(service.requests("POST", "/api/dunra/cleanup")[0].body, nullptr, false).value("system", "");
  EXPECT_TRUE(system.starts_with(PROMPT_BASE_FORMAL)) << system;
  EXPECT_TRUE(spin_until([&] { return window.text() == kKwinText; }, 30s)) << dunra->logs();
}

bool script_loaded(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                                "isScriptLoaded", g_variant_new("(s)", "dunra-frontmost"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean loaded = false;
  if (reply) g_variant_get(reply, "(b)", &loaded);
  if (reply) g_variant_unref(reply);
  return loaded;
}

TEST_F(KwinDictation, QuitThroughTheTrayLeavesNoShortcutAndNoScriptBehind) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(bus);
  auto tray = std::make_unique<TestWatcher>(bus);
  ASSERT_TRUE(spin_until([&] { return tray->owned; }, 5s));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  EXPECT_TRUE(script_loaded(bus));
  KwinTarget window(KwinWindow::kGtk, "dunra-test-gtk");
  ASSERT_TRUE(window.ready());
  ASSERT_TRUE(spin_until([&] { return !tray->item_name.empty(); }, 10s)) << dunra->logs();

  ASSERT_TRUE(click_menu_item(bus, tray->item_name, "Konec"));
  EXPECT_TRUE(spin_until([&] { return !dunra->running(); }, 10s)) << dunra->logs();
  EXPECT_FALSE(script_loaded(bus));
  ASSERT_TRUE(keyboard->tap(KEY_F8));
  EXPECT_TRUE(spin_until([&] { return window.got_f8(); }, 5s)) << "F8 is still KDE's shortcut after the quit";
  tray.reset();
  g_object_unref(bus);
}

TEST_F(KwinDictation, WithoutTheDesktopEntrysFakeInputTheTextIsCopiedAndNeverReportedPasted) {
  std::filesystem::remove(fake_input_entry(DUNRA_BINARY));
  ASSERT_NO_FATAL_FAILURE(start_program(service_upload_config(service.base_url())));
  KwinTarget window(KwinWindow::kGtk, "dunra-test-gtk");
  ASSERT_TRUE(window.ready());

  ASSERT_NO_FATAL_FAILURE(dictate());
  auto clipboard = [] { return output_of({"wl-paste", "--no-newline"}, 5s).value_or(""); };
  EXPECT_TRUE(spin_until([&] { return clipboard() == kKwinText; }, 20s))
      << "the clipboard holds '" << clipboard() << "'";
  EXPECT_TRUE(spin_until([&] { return history_has(kKwinText); }, 10s));
  EXPECT_EQ(window.text(), "");
  EXPECT_EQ(dunra->log_text().find(kPastedLine), std::string::npos) << dunra->logs();
  EXPECT_NE(dunra->log_text().find("app.dunra.Dunra.desktop"), std::string::npos) << dunra->logs();
}

}  // namespace
}  // namespace dunra::desktop_test
