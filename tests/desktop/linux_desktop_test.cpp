// The Linux desktop services against the real file system and sockets.
#include "platform/linux/linux_desktop.h"
#include "platform/linux/web_process_environment.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "core/data_dir.h"
#include "desktop/program_under_test.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

TEST(LinuxDesktop, AutostartEntryFollowsTheSetting) {
  TempDir home;
  ScopedEnv home_env("HOME", home.path().string());
  for (bool xdg : {true, false}) {
    ScopedEnv config_env("XDG_CONFIG_HOME", xdg ? std::optional((home.path() / "cfg").string()) : std::nullopt);
    std::filesystem::path expected = (xdg ? home.path() / "cfg" : home.path() / ".config") / "autostart" / "dunra.desktop";
    EXPECT_EQ(LinuxDesktop::autostart_file(), expected);
    LinuxDesktop desktop(app_data_dir());
    ASSERT_TRUE(desktop.set_autostart(true));
    std::string entry = read_text(expected);
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\nName=Dunra\n"), std::string::npos);
    EXPECT_NE(entry.find("Exec=\"" + std::filesystem::read_symlink("/proc/self/exe").string() + "\"\n"),
              std::string::npos);
    ASSERT_TRUE(desktop.set_autostart(false));
    EXPECT_FALSE(std::filesystem::exists(expected));
    EXPECT_TRUE(desktop.set_autostart(false));  // already off
  }
}

TEST(LinuxDesktop, AutostartEntryQuotesTheProgramPath) {
  std::string entry = LinuxDesktop::autostart_entry("/opt/my apps/$x\"q\\b%1/dunra");
  EXPECT_NE(entry.find("Exec=\"/opt/my apps/\\\\$x\\\\\"q\\\\\\\\b%%1/dunra\"\n"), std::string::npos) << entry;
}

// Zombie children of this process: an opener nobody waited for.
int zombie_children() {
  int zombies = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::string stat = read_text(entry.path() / "stat");
    auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream rest(stat.substr(name_end + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    zombies += state == 'Z' && parent == getpid();
  }
  return zombies;
}

// An "xdg-open" in `bin` that writes what `command` prints to `record` (whole, by a rename).
std::filesystem::path fake_opener(const TempDir& bin, const std::string& command, const char* record_name) {
  auto opener = bin.path() / "xdg-open";
  auto record = bin.path() / record_name;
  std::ofstream(opener) << "#!/bin/sh\n" << command << " > '" << record.string() << ".tmp'\n"
                        << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
  chmod(opener.c_str(), 0700);
  return record;
}

TEST(LinuxDesktop, OpenUrlPassesTheTargetAsOneArgumentWithoutAShellAndLeavesNoZombie) {
  TempDir bin;
  auto opener = bin.path() / "xdg-open";
  auto record = fake_opener(bin, "printf '%s\\n' \"$#\" \"$1\"", "args");
  ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
  TempDir cwd;
  auto pwned = cwd.path() / "pwned";
  const std::string target = "https://example.test/a b?q=1&r=$(touch " + pwned.string() + ");`id`";

  LinuxDesktop desktop(app_data_dir());
  desktop.open_url(target);
  ASSERT_TRUE(spin_until([&] { return std::filesystem::exists(record); }, 10s));
  EXPECT_EQ(read_text(record), "1\n" + target + "\n");
  EXPECT_FALSE(std::filesystem::exists(pwned));
  EXPECT_TRUE(spin_until([] { return zombie_children() == 0; }, 10s));

  std::filesystem::remove(opener);
  desktop.open_url("https://example.test/");  // no opener: nothing happens, nothing fails
  EXPECT_EQ(zombie_children(), 0);
}

// A browser that the opener starts must not run with the settings meant for the program's pages.
TEST(LinuxDesktop, TheOpenerGetsTheUsersEnvironmentWithoutTheWebProcessSettings) {
  TempDir bin;
  auto record = fake_opener(bin, "env", "env");
  ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
  ScopedEnv users("DUNRA_TEST_SET_BY_USER", "users");
  ScopedEnv pages("DUNRA_TEST_SET_FOR_PAGES", std::nullopt);
  set_for_web_processes("DUNRA_TEST_SET_FOR_PAGES", "pages");
  set_for_web_processes("DUNRA_TEST_SET_BY_USER", "ours");
  EXPECT_STREQ(std::getenv("DUNRA_TEST_SET_FOR_PAGES"), "pages");
  EXPECT_STREQ(std::getenv("DUNRA_TEST_SET_BY_USER"), "users");

  LinuxDesktop(app_data_dir()).open_url("https://example.test/");
  ASSERT_TRUE(spin_until([&] { return std::filesystem::exists(record); }, 10s));
  std::string env = read_text(record);
  EXPECT_EQ(env.find("DUNRA_TEST_SET_FOR_PAGES"), std::string::npos) << env;
  EXPECT_NE(env.find("DUNRA_TEST_SET_BY_USER=users\n"), std::string::npos) << env;
  EXPECT_NE(env.find("PATH=" + bin.path().string()), std::string::npos) << env;
}

TEST(LinuxDesktop, OneInstancePerDataDirectoryAndLaterLaunchesAreHandedOver) {
  TempDir home, other_home, runtime;
  chmod(runtime.path().c_str(), 0700);
  ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  ScopedHome home_env(home.path().string());

  int knocks = 0;
  LinuxDesktop first(app_data_dir());
  auto role = first.claim_single_instance([&] { ++knocks; });
  ASSERT_TRUE(role) << role.error();
  EXPECT_EQ(*role, InstanceRole::First);

  for (int launch = 1; launch <= 2; ++launch) {
    LinuxDesktop later(app_data_dir());
    auto handed = later.claim_single_instance([] { ADD_FAILURE() << "a handed launch is never called"; });
    ASSERT_TRUE(handed);
    EXPECT_EQ(*handed, InstanceRole::Handed);
    EXPECT_TRUE(spin_until([&] { return knocks == launch; }, 5s));
  }

  {
    ScopedHome other(other_home.path().string());
    LinuxDesktop elsewhere(app_data_dir());
    EXPECT_EQ(elsewhere.claim_single_instance([] {}), InstanceRole::First);
  }
  // The guard keeps its files out of the data directory.
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".local"));
}

// Without XDG_RUNTIME_DIR the guard's folder in /tmp is one anyone may make first. The test
// becomes a user of its own, so that the folder it plants there is in no one else's way.
TEST(LinuxDesktop, WithoutARuntimeFolderAForeignGuardFolderIsRefusedAndTheGuardStillHolds) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  const uid_t user = 200000 + std::random_device()() % 50000;
  const std::filesystem::path shared = "/tmp/dunra-" + std::to_string(user);
  TempDir elsewhere;
  const std::filesystem::path target = elsewhere.path() / "target";
  struct Plant {
    const char* what;
    uid_t owner;
    mode_t mode;
    bool link;
  } plants[] = {
      {"made by another user", user + 1, 0700, false},
      {"open to others", user, 0777, false},
      {"a link to a folder of the user's", user, 0700, true},
  };
  for (const Plant& plant : plants) {
    std::filesystem::remove_all(shared);
    std::filesystem::remove_all(target);
    const std::filesystem::path planted = plant.link ? target : shared;
    ASSERT_EQ(mkdir(planted.c_str(), plant.mode), 0);
    ASSERT_EQ(chmod(planted.c_str(), plant.mode), 0);
    ASSERT_EQ(chown(planted.c_str(), plant.owner, plant.owner), 0);
    if (plant.link) std::filesystem::create_directory_symlink(target, shared);
    TempDir home;
    chown(home.path().c_str(), user, user);
    // The child claims twice, as two launches would: the second must be handed over.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      unsetenv("XDG_RUNTIME_DIR");
      setenv("HOME", home.path().c_str(), 1);
      unsetenv("XDG_DATA_HOME");
      if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0) _exit(9);
      LinuxDesktop first(app_data_dir());
      auto role = first.claim_single_instance([] {});
      if (!role || *role != InstanceRole::First) _exit(1);
      LinuxDesktop second(app_data_dir());
      auto handed = second.claim_single_instance([] {});
      _exit(handed && *handed == InstanceRole::Handed ? 0 : 2);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << plant.what << ": " << (WIFEXITED(status) ? "1: no first claim, 2: no hand-over, got " +
                                                          std::to_string(WEXITSTATUS(status))
                                                    : "killed");
    std::filesystem::path guard = home.path() / ".local" / "share" / "Dunra" / "guard";
    struct stat st {};
    EXPECT_EQ(lstat(guard.c_str(), &st), 0) << plant.what;
    EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & 0777) == 0700) << plant.what;
    EXPECT_TRUE(std::filesystem::is_empty(planted)) << plant.what;
  }
  std::filesystem::remove_all(shared);
  std::filesystem::remove_all(target);
}

TEST(LinuxDesktop, RelaunchReleasesTheGuardAndStartsTheGivenProgram) {
  TempDir home, runtime, place;
  chmod(runtime.path().c_str(), 0700);
  ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  ScopedEnv home_env("HOME", home.path().string());
  // The stub claims the guard itself, as the installed program would, and says what it got.
  std::filesystem::path stub = place.path() / "dunra";
  std::filesystem::path marker = place.path() / "started";
  std::string guard_lock;
  {
    std::ofstream(stub) << "#!/bin/sh\nif flock -n \"$GUARD_LOCK\" true; then r=first; else r=handed; fi\n"
                           "echo \"$0 $r\" > \"$MARKER.tmp\" && mv \"$MARKER.tmp\" \"$MARKER\"\n";
  }
  std::filesystem::permissions(stub, std::filesystem::perms(0755));

  LinuxDesktop running(app_data_dir());
  ASSERT_EQ(running.claim_single_instance([] {}), InstanceRole::First);
  for (const auto& entry : std::filesystem::directory_iterator(runtime.path())) {
    if (entry.path().extension() == ".lock") guard_lock = entry.path();
  }
  ASSERT_FALSE(guard_lock.empty());
  EXPECT_TRUE(running.program_file());

  ScopedEnv lock_env("GUARD_LOCK", guard_lock);
  ScopedEnv marker_env("MARKER", marker.string());
  auto relaunched = running.relaunch(stub);
  ASSERT_TRUE(relaunched) << relaunched.error();
  EXPECT_TRUE(spin_until([&] { return std::filesystem::exists(marker); }, 10s));
  EXPECT_EQ(read_text(marker), stub.string() + " first\n");
  int status = 0;
  EXPECT_GT(waitpid(-1, &status, 0), 0);  // the stub, so that it leaves no zombie
  // The socket went with the guard: no later launch knocks on a dead one.
  for (const auto& entry : std::filesystem::directory_iterator(runtime.path())) {
    EXPECT_NE(entry.path().extension(), ".sock");
  }

  // A program that cannot be started: the guard is claimed again.
  ASSERT_EQ(running.claim_single_instance([] {}), InstanceRole::First);
  auto missing = running.relaunch(place.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("cannot be started"), std::string::npos) << missing.error();
  LinuxDesktop later(app_data_dir());
  EXPECT_EQ(later.claim_single_instance([] {}), InstanceRole::Handed);
}

}  // namespace
}  // namespace dunra::desktop_test
