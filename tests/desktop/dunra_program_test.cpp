// The real program under a private display and session bus: its windows, its tray item, the
// single-instance hand-over and the way out through the tray menu.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "desktop/program_under_test.h"
#include "desktop/tray_under_test.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

std::string tooltip_text(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = call(bus, name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"));
  if (!reply) return "";
  GVariant* value;
  g_variant_get(reply, "(v)", &value);
  const gchar *icon_name, *title, *description;
  GVariant* pixmaps;
  g_variant_get(value, "(&s@a(iiay)&s&s)", &icon_name, &pixmaps, &title, &description);
  std::string text = title;
  g_variant_unref(pixmaps);
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

struct Desk {
  TempDir home;
  TempDir runtime;
  PrivateBus bus;
  Desk() {
    chmod(runtime.path().c_str(), 0700);
    EXPECT_TRUE(display_ready(10s));
  }
  std::map<std::string, std::string> env() { return program_env(home.path(), runtime.path(), bus); }
  std::unique_ptr<Child> launch() { return std::make_unique<Child>(std::vector<std::string>{DUNRA_BINARY}, env()); }
};

// "menu" and "overlay" share their title; a hidden window keeps its first width, a shown one may
// be resized by the window manager, so `width` is matched only for hidden windows.
std::optional<XWindow> window_titled(pid_t pid, const std::string& title, int width) {
  for (const XWindow& w : windows_of(pid)) {
    if (w.title == title && (width == 0 || w.width == width)) return w;
  }
  return std::nullopt;
}

bool shown(pid_t pid, const std::string& title) {
  for (const XWindow& w : windows_of(pid)) {
    if (w.title == title && w.mapped) return true;
  }
  return false;
}

TEST(DunraProgram, StartsHiddenServesTheTrayAndHandsOverASecondLaunch) {
  Desk desk;
  TestWatcher watcher(desk.bus.connection());
  ASSERT_TRUE(spin_until([&] { return watcher.owned; }, 5s));
  auto dunra = desk.launch();
  pid_t pid = dunra->pid();

  // First start: not onboarded, so "onboarding" alone is shown; the other three exist hidden.
  ASSERT_TRUE(spin_until([&] { return shown(pid, "Vítej ve Dunře"); }, 30s));
  ASSERT_TRUE(spin_until([&] { return windows_of(pid).size() >= 4; }, 10s));
  for (auto [title, width] : {std::pair{"Dunra — Nastavení", 0}, {"Dunra", 860}, {"Dunra", 360}}) {
    auto w = window_titled(pid, title, width);
    ASSERT_TRUE(w) << title << " " << width;
    EXPECT_FALSE(w->mapped) << title << " " << width;
  }

  ASSERT_TRUE(spin_until([&] { return !watcher.item_name.empty(); }, 10s));
  EXPECT_EQ(watcher.item_name, "org.kde.StatusNotifierItem-" + std::to_string(pid) + "-1");
  EXPECT_EQ(tooltip_text(desk.bus.connection(), watcher.item_name), "Dunra — mluv a piš");

  // A click on the icon shows the main window.
  if (GVariant* r = call(desk.bus.connection(), watcher.item_name, "/StatusNotifierItem",
                         "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 0, 0))) {
    g_variant_unref(r);
  }
  EXPECT_TRUE(spin_until([&] { return shown(pid, "Dunra"); }, 10s));

  // A second launch ends by itself and the first shows its settings.
  auto second = desk.launch();
  EXPECT_EQ(second->wait_exit(20s), 0);
  EXPECT_TRUE(spin_until([&] { return shown(pid, "Dunra — Nastavení"); }, 10s));

  // WebKit keeps nothing in the user's folders.
  EXPECT_FALSE(std::filesystem::exists(desk.home.path() / ".local" / "share" / "webkitgtk"));
  EXPECT_FALSE(std::filesystem::exists(desk.home.path() / ".cache" / "webkitgtk"));

  // The menu's "Konec" ends the program with status 0.
  EXPECT_GE(menu_item_id(desk.bus.connection(), watcher.item_name, "Otevřít Dunru"), 0);
  EXPECT_GE(menu_item_id(desk.bus.connection(), watcher.item_name, "Nastavení…"), 0);
  ASSERT_TRUE(click_menu_item(desk.bus.connection(), watcher.item_name, "Konec"));
  EXPECT_EQ(dunra->wait_exit(10s), 0);
}

// The soft core limit raised to the hard one for a scope, as `ulimit -c unlimited` would.
class CoreFilesAllowed {
 public:
  CoreFilesAllowed() {
    getrlimit(RLIMIT_CORE, &old_);
    rlimit raised = old_;
    raised.rlim_cur = raised.rlim_max;
    setrlimit(RLIMIT_CORE, &raised);
  }
  ~CoreFilesAllowed() { setrlimit(RLIMIT_CORE, &old_); }
  bool any() const { return old_.rlim_max != 0; }

 private:
  rlimit old_{};
};

// The soft limit's column of "Max core file size" in /proc/<pid>/limits.
std::string core_limit_of(pid_t pid) {
  std::istringstream limits(read_text("/proc/" + std::to_string(pid) + "/limits"));
  for (std::string line; std::getline(limits, line);) {
    if (!line.starts_with("Max core file size")) continue;
    std::istringstream columns(line.substr(std::string_view("Max core file size").size()));
    std::string soft;
    columns >> soft;
    return soft;
  }
  return "";
}

TEST(DunraProgram, WritesNoCoreFileAndCannotBeDumped) {
  Desk desk;
  CoreFilesAllowed allowed;
  if (!allowed.any()) GTEST_SKIP() << "core files are off for this whole session";
  // A process that turned dumping off has the files of its /proc folder owned by root. Run by
  // root, the test starts the program with another group, which they show while it may be dumped.
  bool root = geteuid() == 0;
  std::vector<std::string> argv{DUNRA_BINARY};
  if (root) argv.insert(argv.begin(), {"setpriv", "--regid=65534", "--keep-groups"});
  Child dunra(argv, desk.env());
  ASSERT_TRUE(spin_until([&] { return shown(dunra.pid(), "Vítej ve Dunře"); }, 30s));

  EXPECT_EQ(core_limit_of(dunra.pid()), "0");
  struct stat status {};
  ASSERT_EQ(stat(("/proc/" + std::to_string(dunra.pid()) + "/status").c_str(), &status), 0);
  EXPECT_EQ(root ? status.st_gid : status.st_uid, 0u) << "the program may still be dumped";
}

TEST(DunraProgram, RunsOnWithoutATrayHostAndSaysSoInItsLog) {
  Desk desk;
  auto dunra = desk.launch();
  pid_t pid = dunra->pid();
  ASSERT_TRUE(spin_until([&] { return shown(pid, "Vítej ve Dunře"); }, 30s));
  std::filesystem::path log = desk.home.path() / ".local" / "share" / "Dunra" / "dunra-log.txt";
  auto log_text = [&] {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_TRUE(spin_until([&] { return log_text().find("StatusNotifierWatcher") != std::string::npos; }, 10s))
      << log_text();
  // Still serving: the autostart entry was written by the set-up step, and a second launch is
  // handed over.
  EXPECT_TRUE(std::filesystem::exists(desk.home.path() / ".config" / "autostart" / "dunra.desktop"));
  auto second = desk.launch();
  EXPECT_EQ(second->wait_exit(20s), 0);
  EXPECT_TRUE(spin_until([&] { return shown(pid, "Dunra — Nastavení"); }, 10s));
  EXPECT_FALSE(dunra->wait_exit(0ms));
}

TEST(DunraProgram, WithoutADisplayItSaysWhyAndFails) {
  Desk desk;
  auto env = desk.env();
  env["DISPLAY"] = "";
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  Child dunra({DUNRA_BINARY}, env, fds[1], true);
  close(fds[1]);
  EXPECT_EQ(dunra.wait_exit(20s), 1);
  std::string output;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  close(fds[0]);
  EXPECT_NE(output.find("Dunra: chyba při spuštění aplikace: cannot open the display\n"), std::string::npos)
      << output;
}

}  // namespace
}  // namespace dunra::desktop_test
