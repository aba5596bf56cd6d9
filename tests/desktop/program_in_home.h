#pragma once
// The real program started in a home of its own (a fresh data folder holding the given settings
// file), on the test desktop's session bus and sound server. Its log, its output and its shown
// windows are at hand for failure messages; the destructor ends it. Main thread.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "desktop/program_under_test.h"
#include "test_env.h"

namespace dunra::desktop_test {

class ProgramInHome {
 public:
  /// Writes `config_text` as the data folder's "config.json"; nothing runs yet. `binary` is the
  /// program, or its build with the page probe (DUNRA_PROBE_BINARY) serving probe_socket().
  explicit ProgramInHome(const std::string& config_text, std::string binary = DUNRA_BINARY)
      : binary_(std::move(binary)) {
    chmod(runtime_.path().c_str(), 0700);
    std::filesystem::create_directories(data_dir());
    std::ofstream(data_dir() / "config.json") << config_text;
  }

  std::filesystem::path home() const { return home_.path(); }
  std::filesystem::path data_dir() const { return home_data_dir(home_.path()); }

  std::filesystem::path probe_socket() const { return runtime_.path() / "probe.sock"; }

  /// Starts the program with `env` added to its private home's, then waits (at most `timeout`)
  /// until its set-up is done and its hotkey listens (or the log said why it hears no key by
  /// itself): a key pressed before that is dropped. False on time-out.
  bool start_and_wait_until_ready(std::chrono::milliseconds timeout = 30s,
                                  const std::map<std::string, std::string>& env = {}) {
    auto all = program_env(home(), runtime_.path());
    all["DUNRA_PROBE_SOCKET"] = probe_socket().string();
    all.insert(env.begin(), env.end());
    env_ = all;
    std::filesystem::path output = output_path();
    int output_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output_fd < 0) return false;
    child_ = std::make_unique<Child>(std::vector<std::string>{binary_}, all, output_fd, true);
    close(output_fd);
    return spin_until(
        [&] {
          std::string text = read_text(log_path());
          return (text.find("hotkey aktivní") != std::string::npos || text.find("] hotkey: ") != std::string::npos) &&
                 text.find("setup_app hotovo") != std::string::npos;
        },
        timeout);
  }

  /// The exit status of the real program run with `args` in the same home and session as this
  /// one (`dunra --hotkey toggle`), or nullopt past `timeout`.
  std::optional<int> command(const std::vector<std::string>& args, std::chrono::milliseconds timeout = 10s) const {
    std::vector<std::string> argv{DUNRA_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    Child child(argv, env_);
    return child.wait_exit(timeout);
  }

  pid_t pid() const { return child_ ? child_->pid() : -1; }
  bool running() const { return child_ && !child_->wait_exit(0ms); }

  /// The log, the output and the titles of the mapped windows.
  std::string logs() const {
    std::string shown;
    if (child_) {
      for (const XWindow& w : windows_of(child_->pid())) {
        if (w.mapped) shown += " '" + w.title + "'";
      }
    }
    return log_text() + "--- output:\n" + output_text() + "--- shown:" + shown + "\n";
  }

  /// The program's log file, and what it wrote on standard output and error.
  std::string log_text() const { return read_text(log_path()); }
  std::string output_text() const { return read_text(output_path()); }

 private:
  std::filesystem::path log_path() const { return data_dir() / "dunra-log.txt"; }
  std::filesystem::path output_path() const { return home() / "dunra-output.txt"; }

  std::string binary_;
  TempDir home_;
  TempDir runtime_;
  std::map<std::string, std::string> env_;  // the running program's
  std::unique_ptr<Child> child_;  // last: ended before its folders go
};

}  // namespace dunra::desktop_test
