#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pipeline/command_service.h"

namespace dunra {

class FakeCommandService : public CommandService {
 public:
  struct Call {
    std::string selection, instruction;
  };
  Result<std::string> rewrite(const Config&, const std::string& selection, const std::string& instruction) override {
    std::lock_guard lock(mutex_);
    calls.push_back({selection, instruction});
    if (during) during();
    return reply;
  }
  Result<std::string> reply = std::string("rewritten");
  std::function<void()> during;  // runs inside the request
  std::vector<Call> calls;

 private:
  std::mutex mutex_;
};

}  // namespace dunra
