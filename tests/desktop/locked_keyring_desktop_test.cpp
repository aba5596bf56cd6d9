// The real program on a desktop whose login keyring is locked (run inside
// `scripts/test-desktop --locked-keyring`; elsewhere the case is skipped): it starts as fast as
// with an open keyring, and a Save stores the other settings, says that the keyring is locked and
// never holds up the main loop. The loop is measured from outside: the tray item is asked over
// D-Bus every 20 ms, and an answer waits while the main thread is busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/settings_file.h"
#include "desktop/page_probe.h"
#include "desktop/program_in_home.h"
#include "desktop/tray_under_test.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

bool login_keyring_locked() {
  return std::system("dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                     "/org/freedesktop/secrets/aliases/default org.freedesktop.DBus.Properties.Get "
                     "string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null | grep -q 'boolean true'") == 0;
}

// Asks the tray item for its title every 20 ms on a connection of its own; the longest wait.
class TrayAsker {
 public:
  explicit TrayAsker(std::string item) : item_(std::move(item)) {
    thread_ = std::thread([this] {
      GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
          std::getenv("DBUS_SESSION_BUS_ADDRESS"),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      while (bus && asking_) {
        auto asked = std::chrono::steady_clock::now();
        GVariant* reply = g_dbus_connection_call_sync(
            bus, item_.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Title"), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
            nullptr, nullptr);
        auto took = std::chrono::steady_clock::now() - asked;
        if (reply) {
          g_variant_unref(reply);
          answers_++;
          longest_ns_ = std::max<long long>(longest_ns_, std::chrono::nanoseconds(took).count());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (bus) g_object_unref(bus);
    });
  }
  ~TrayAsker() { stop(); }
  void stop() {
    asking_ = false;
    if (thread_.joinable()) thread_.join();
  }
  int answers() const { return answers_; }
  long long longest_ms() const { return longest_ns_ / 1000000; }

 private:
  std::string item_;
  std::atomic<bool> asking_{true};
  std::atomic<int> answers_{0};
  std::atomic<long long> longest_ns_{0};
  std::thread thread_;
};

constexpr const char* kSaveToneAndKey = R"(
const cfg = await window.dunra.invoke("get_config");
cfg.tone = "formal";
cfg.groq_key = "gsk-typed-while-locked";
try { await window.dunra.invoke("save_config", { cfg }); return "saved"; } catch (e) { return String(e); })";

TEST(LockedKeyringDesktop, StartsAtOnceAndASaveStoresTheRestAndNamesTheLockWithoutHoldingTheMainLoop) {
  if (!login_keyring_locked()) GTEST_SKIP() << "runs inside scripts/test-desktop --locked-keyring";
  ASSERT_TRUE(display_ready(10s));
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_TRUE(bus);
  TestWatcher watcher(bus);
  ASSERT_TRUE(spin_until([&] { return watcher.owned; }, 5s));

  Config config = default_config();
  config.onboarded = true;
  config.hotkey = "F8";
  ProgramInHome dunra(config_to_value(config).dump(2), DUNRA_PROBE_BINARY);
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(dunra.start_and_wait_until_ready(30s)) << dunra.logs();
  auto ready_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // An open keyring starts in well under a second; one read waiting for an unlock takes 3 s.
  EXPECT_LT(ready_ms, 2500) << dunra.logs();
  ASSERT_TRUE(spin_until([&] { return !watcher.item_name.empty(); }, 10s)) << dunra.logs();

  PageProbe probe(dunra.probe_socket());
  ASSERT_TRUE(probe.wait_until_loaded("overlay")) << dunra.logs();
  TrayAsker asker(watcher.item_name);
  std::this_thread::sleep_for(200ms);  // a few answers before the save
  auto answer = probe.eval("overlay", kSaveToneAndKey);
  std::this_thread::sleep_for(200ms);
  asker.stop();

  ASSERT_TRUE(answer.is_string()) << answer.dump();
  std::string said = answer.get<std::string>();
  EXPECT_NE(said.find("klíč Groq"), std::string::npos) << said;
  EXPECT_NE(said.find("zamčený"), std::string::npos) << said;
  EXPECT_EQ(load_config(dunra.data_dir() / "config.json").tone, "formal");
  EXPECT_EQ(read_text(dunra.data_dir() / "config.json").find("gsk-typed"), std::string::npos);
  EXPECT_GT(asker.answers(), 5);
  EXPECT_LT(asker.longest_ms(), 100) << "the tray's longest answer";
  std::printf("locked keyring: ready after %lld ms; longest tray answer during the save %lld ms (%d answers)\n",
              static_cast<long long>(ready_ms), asker.longest_ms(), asker.answers());
  g_object_unref(bus);
}

}  // namespace
}  // namespace dunra::desktop_test
