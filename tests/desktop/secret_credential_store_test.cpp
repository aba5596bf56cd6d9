#include "platform/linux/secret_credential_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <array>
#include <functional>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "test_env.h"

extern char** environ;

namespace dunra {
namespace {

// The item as another Secret Service client sees it, by the store's attributes.
std::string lookup_with_secret_tool(const std::string& account) {
  std::string command = "secret-tool lookup service Dunra account " + account;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 256> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

std::string shown(const Result<std::optional<std::string>>& read) {
  if (!read) return "error: " + read.error();
  return *read ? "secret: " + **read : "no item";
}
std::string shown(const Result<void>& done) { return done ? "ok" : "error: " + done.error(); }

TEST(SecretCredentialStore, StoresReplacesReadsAndRemovesAnItemInTheKeyring) {
  SecretCredentialStore store;
  ASSERT_EQ(shown(store.remove("soniox_key")), "ok");
  EXPECT_EQ(shown(store.read("soniox_key")), "no item");

  ASSERT_EQ(shown(store.write("soniox_key", "první-klíč")), "ok");
  ASSERT_EQ(shown(store.write("soniox_key", "druhý-klíč")), "ok");
  EXPECT_EQ(shown(store.read("soniox_key")), "secret: druhý-klíč");
  EXPECT_EQ(lookup_with_secret_tool("soniox_key"), "druhý-klíč");
  EXPECT_EQ(shown(store.read("groq_key")), "no item") << "accounts are kept apart";

  ASSERT_EQ(shown(store.remove("soniox_key")), "ok");
  EXPECT_EQ(shown(store.read("soniox_key")), "no item");
  EXPECT_EQ(lookup_with_secret_tool("soniox_key"), "");
  EXPECT_EQ(shown(store.remove("soniox_key")), "ok") << "no item is no error";
}

TEST(SecretCredentialStore, ThreadsUseItAtTheSameTime) {
  SecretCredentialStore store;
  const std::array<std::string, 4> accounts = {"soniox_key", "anthropic_key", "groq_key", "auth_token"};
  std::vector<std::thread> threads;
  std::array<std::string, 4> outcome;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    threads.emplace_back([&, i] {
      auto secret = "secret-" + accounts[i];
      outcome[i] = shown(store.write(accounts[i], secret));
      outcome[i] += ", " + shown(store.read(accounts[i]));
      outcome[i] += ", " + shown(store.remove(accounts[i]));
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    EXPECT_EQ(outcome[i], "ok, secret: secret-" + accounts[i] + ", ok");
  }
}

// Starts `argv` with `stdin_file` as its standard input; 0 when it cannot be started.
pid_t spawn(std::vector<std::string> argv, const std::filesystem::path& stdin_file = "/dev/null") {
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_file.c_str(), O_RDONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  if (!pid) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

bool poll_until(const std::function<bool()>& done) {
  // Bounds a hang; nothing here measures speed.
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A session bus of its own that starts no services on demand, made the session bus of this
// process: empty, with an unlocked keyring of its own, or silent (it takes connections but
// delivers no reply, like a service that hangs).
enum class Bus { Empty, WithKeyring, Silent };

constexpr const char* kOpenPolicy = R"(<policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>)";
// Without a rule that allows receiving, the bus refuses to deliver replies, even its own to Hello.
constexpr const char* kSilentPolicy = R"(<policy context="default"><allow send_destination="*"/><allow own="*"/></policy>)";

class PrivateSession {
 public:
  explicit PrivateSession(Bus kind) {
    auto config = dir_.path() / "bus.conf";
    std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" << socket().string() << R"(</listen>
  <auth>EXTERNAL</auth>
  )" << (kind == Bus::Silent ? kSilentPolicy : kOpenPolicy) << R"(
</busconfig>
)";
    bus_ = spawn({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile"});
    started_ = bus_ && poll_until([&] { return std::filesystem::exists(socket()); });
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket().string()).c_str(), 1);
    if (!started_ || kind != Bus::WithKeyring) return;

    std::filesystem::create_directories(dir_.path() / "data");
    std::filesystem::create_directories(dir_.path() / "runtime");
    std::filesystem::permissions(dir_.path() / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_.path() / "runtime").c_str(), 1);
    std::ofstream(dir_.path() / "password") << "\n";  // an empty password: the keyring is made unlocked
    keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                     dir_.path() / "password");
    started_ = keyring_ && poll_until([] { return bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                           "org.freedesktop.DBus.NameHasOwner",
                                                           "string:org.freedesktop.secrets", "true"); });
  }
  ~PrivateSession() {
    stop(keyring_);
    stop(bus_);
  }
  PrivateSession(const PrivateSession&) = delete;
  PrivateSession& operator=(const PrivateSession&) = delete;

  bool started() const { return started_; }

  /// Calls a method on the session bus with dbus-send; true when it succeeds and its reply
  /// contains `expect`.
  static bool bus_call(const std::string& dest, const std::string& path, const std::string& method,
                       const std::string& arg, const std::string& expect) {
    std::string command = "dbus-send --session --print-reply --dest=" + dest + " " + path + " " + method + " " +
                          arg + " 2>/dev/null | grep -q '" + expect + "'";
    return std::system(command.c_str()) == 0;
  }

 private:
  std::filesystem::path socket() const { return dir_.path() / "bus"; }
  TempDir dir_;
  pid_t bus_ = 0;
  pid_t keyring_ = 0;
  bool started_ = false;
};

// Every call of a store on a bus without a working Secret Service: which of them did not fail.
std::string calls_that_did_not_fail(std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
  SecretCredentialStore store(timeout);
  std::string wrong;
  if (auto read = store.read("auth_token"); read) wrong += "read gave " + shown(read) + "; ";
  if (store.write("auth_token", "x")) wrong += "write succeeded; ";
  if (store.remove("auth_token")) wrong += "remove succeeded; ";
  auto read = store.read("auth_token");
  if (!read && !read.error().starts_with("keyring: ")) wrong += "unexpected error text " + read.error();
  return wrong;
}

[[noreturn]] void exit_with(const std::string& wrong) {
  fprintf(stderr, "%s\n", wrong.c_str());
  _exit(wrong.empty() ? 0 : 1);
}

// Each case runs in a fresh process, since libsecret keeps its connection to the first bus it
// used. A hang is ended by the alarm, which fails the case.
class SecretCredentialStoreDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SecretCredentialStoreDeathTest, EveryCallFailsWhenTheBusCannotBeReached) {
  EXPECT_EXIT(
      {
        alarm(60);
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dunra-test-bus", 1);
        exit_with(calls_that_did_not_fail());
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SecretCredentialStoreDeathTest, EveryCallFailsWhenNoSecretServiceIsOnTheBus) {
  EXPECT_EXIT(
      {
        alarm(60);
        std::string wrong;
        {
          PrivateSession session(Bus::Empty);
          wrong = session.started() ? calls_that_did_not_fail() : "dbus-daemon did not start";
        }
        exit_with(wrong);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SecretCredentialStoreDeathTest, EveryCallGivesUpWhenNoAnswerComes) {
  EXPECT_EXIT(
      {
        alarm(60);
        std::string wrong;
        {
          PrivateSession session(Bus::Silent);
          wrong = session.started() ? calls_that_did_not_fail(std::chrono::milliseconds(200))
                                    : "dbus-daemon did not start";
        }
        exit_with(wrong);
      },
      ::testing::ExitedWithCode(0), "");
}

// A locked keyring is an error at once, never "no item", and a locked item is never reported as
// removed. "At once": the time-out is longer than the alarm, so a call that waits for an unlock
// nobody gives ends the case.
TEST_F(SecretCredentialStoreDeathTest, ALockedKeyringIsAnErrorNotAMissingItem) {
  EXPECT_EXIT(
      {
        alarm(30);
        std::string wrong;
        {
          PrivateSession session(Bus::WithKeyring);
          SecretCredentialStore store(std::chrono::seconds(60));
          if (!session.started()) {
            wrong = "the private keyring did not start";
          } else if (auto stored = store.write("groq_key", "gsk-1"); !stored) {
            wrong = "write to the unlocked keyring: " + stored.error();
          } else if (!PrivateSession::bus_call("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                               "org.freedesktop.Secret.Service.Lock",
                                               "array:objpath:/org/freedesktop/secrets/collection/login",
                                               "login")) {
            wrong = "could not lock the keyring";
          } else {
            if (auto read = store.read("groq_key"); read || read.error() != kCredentialStoreLocked) {
              wrong += "read gave " + shown(read) + "; ";
            }
            if (store.remove("groq_key")) wrong += "remove succeeded; ";
            if (store.write("groq_key", "gsk-2")) wrong += "write succeeded; ";
          }
        }
        exit_with(wrong);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace dunra
