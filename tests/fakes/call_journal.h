#pragma once
// One ordered record of the calls several fakes saw, so a test can check their order across
// fakes. Any thread.
#include <mutex>
#include <string>
#include <vector>

namespace dunra {

class CallJournal {
 public:
  void add(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace dunra
