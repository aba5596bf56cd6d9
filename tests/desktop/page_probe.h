#pragma once
// The test's side of the program's page probe (the dunra_probe build): script run in one of the
// running program's windows and snapshots of it, over the probe's Unix socket. Any thread.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "desktop/page_check.h"

namespace dunra::desktop_test {

class PageProbe {
 public:
  explicit PageProbe(std::filesystem::path socket) : socket_(std::move(socket)) {}

  /// `body` run as an async function in the page of `window` ("menu", "settings", "overlay",
  /// "onboarding"); its JSON result, or {"probe_error": text} when it could not run.
  nlohmann::json eval(const std::string& window, const std::string& body) {
    nlohmann::json answer = ask({{"window", window}, {"script", body}});
    if (answer.contains("value")) return answer["value"];
    return {{"probe_error", answer.value("error", "no answer")}};
  }

  /// Waits until `condition` (a script expression) holds in the page of `window`.
  bool wait_for(const std::string& window, const std::string& condition, std::chrono::milliseconds timeout = 10s) {
    return spin_until([&] { return eval(window, "return Boolean(" + condition + ")") == true; }, timeout);
  }

  /// Waits until the window shows our own page, fully loaded: until then a view answers as the
  /// empty page it starts with.
  bool wait_until_loaded(const std::string& window, std::chrono::milliseconds timeout = 30s) {
    return wait_for(window, "location.protocol === 'dunra:' && document.readyState === 'complete'", timeout);
  }

  /// Shows the window as the program does (its page loads at its first show); false when the
  /// program did not answer.
  bool show(const std::string& window) { return ask({{"window", window}, {"show", true}}).contains("value"); }

  /// What the window's page shows, written to snapshot_dir()/`name`.png; its path, empty on failure.
  std::filesystem::path snapshot(const std::string& window, const std::string& name) {
    eval(window, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 0");
    std::filesystem::path png = snapshot_dir() / (name + ".png");
    return ask({{"window", window}, {"snapshot", png.string()}}).contains("value") ? png : std::filesystem::path();
  }

 private:
  // One request per connection; an empty object when the program does not answer within 10 s.
  nlohmann::json ask(const nlohmann::json& request) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = socket_.string();
    if (path.size() >= sizeof(address.sun_path)) {
      close(fd);
      return {};
    }
    path.copy(address.sun_path, path.size());
    std::string line = request.dump() + "\n";
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        write(fd, line.data(), line.size()) == ssize_t(line.size())) {
      auto end = std::chrono::steady_clock::now() + 10s;
      pollfd wait{fd, POLLIN, 0};
      char buffer[4096];
      while (reply.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end && poll(&wait, 1, 100) >= 0) {
        if (!(wait.revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) break;
        reply.append(buffer, std::size_t(n));
      }
    }
    close(fd);
    nlohmann::json answer = nlohmann::json::parse(reply, nullptr, false);
    return answer.is_object() ? answer : nlohmann::json::object();
  }

  std::filesystem::path socket_;
};

/// A new hotkey saved as the settings page saves it; whether the program took it.
inline bool save_hotkey(PageProbe& probe, const std::string& hotkey) {
  if (!probe.wait_until_loaded("overlay")) return false;
  auto saved = probe.eval("overlay", "const c = await invoke('get_config'); c.hotkey = '" + hotkey +
                                         "'; await invoke('save_config', {cfg: c}); return c.hotkey");
  return saved == hotkey;
}

}  // namespace dunra::desktop_test
