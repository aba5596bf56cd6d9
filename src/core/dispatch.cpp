#include "core/dispatch.h"

#include <deque>
#include <exception>
#include <functional>
#include <mutex>

#include "support/runtime.h"

namespace dunra {

namespace {

// A handler that throws is answered with the exception's text: the page waits for exactly one
// answer, and nothing may unwind into the shell or end a runtime thread.
CommandReply run_handler(const CommandHandler& handler, App& app, CommandArgs args) {
  try {
    return handler(app, args);
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("the command failed");
  }
}

// The InOrder commands: a queue drained by one runtime task at a time.
class InOrderQueue {
 public:
  void queue(Runtime& runtime, std::function<void()> call) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(call));
    if (running_) return;
    running_ = true;
    runtime.spawn([this] { run_until_empty(); });
  }

 private:
  void run_until_empty() {
    for (;;) {
      std::function<void()> call;
      {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
          running_ = false;
          return;
        }
        call = std::move(waiting_.front());
        waiting_.pop_front();
      }
      call();
    }
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> waiting_;
  bool running_ = false;
};

InOrderQueue& in_order() {
  static InOrderQueue queue;
  return queue;
}

}  // namespace

bool dispatch_command(App& app, const CommandTable& table, std::string name, nlohmann::json args,
                      std::function<void(CommandReply)> respond) {
  const CommandSpec* spec = table.find(name);
  if (!spec) return false;
  if (spec->runs == CommandRuns::Main) {
    respond(run_handler(spec->handler, app, CommandArgs(name, std::move(args))));
    return true;
  }
  auto call = [&app, handler = spec->handler, name = std::move(name), args = std::move(args),
               respond = std::move(respond)]() mutable {
    respond(run_handler(handler, app, CommandArgs(std::move(name), std::move(args))));
  };
  if (spec->runs == CommandRuns::InOrder) in_order().queue(*app.runtime, std::move(call));
  else app.runtime->spawn(std::move(call));
  return true;
}

}  // namespace dunra
