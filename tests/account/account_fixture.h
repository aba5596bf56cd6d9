#pragma once
// The account commands over a TestApp and a loopback fake of the service. The fixture's server
// goes first at the end, so that nothing waits on a held reply while the runtime drains.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/commands.h"
#include "fakes/fake_http_server.h"
#include "fakes/test_app.h"

namespace dunra {

class AccountTest : public ::testing::Test {
 protected:
  AccountTest() {
    register_core_commands(table);
    register_account_commands(table);
    config().backend_url = server.base_url() + "//";
  }

  Config& config() { return t.state().config->value; }
  CommandReply call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return t.invoke(table, name, std::move(args));
  }
  void sign_in(const std::string& token = "tok") { config().auth_token = token; }

  /// Starts a command without waiting for it; `wait()` on the result gives its reply.
  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<CommandReply> reply;
    std::optional<CommandReply> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
      std::unique_lock lock(mutex);
      done.wait_for(lock, timeout, [&] { return reply.has_value(); });
      return reply;
    }
  };
  std::shared_ptr<Pending> start(const std::string& name, nlohmann::json args) {
    auto pending = std::make_shared<Pending>();
    dispatch_command(t.app, table, name, std::move(args), [pending](CommandReply r) {
      std::lock_guard lock(pending->mutex);
      pending->reply = std::move(r);
      pending->done.notify_all();
    });
    return pending;
  }

  /// The settings file as JSON.
  nlohmann::json config_file() {
    std::ifstream in(t.state().config_path);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
  }

  TestApp t;
  CommandTable table;
  FakeHttpServer server;
};

inline std::string poll_reply(const std::string& status, const std::string& email = "", const std::string& token = "") {
  nlohmann::json reply = {{"status", status}, {"email", email}};
  if (!token.empty()) reply["token"] = token;
  return reply.dump();
}

}  // namespace dunra
