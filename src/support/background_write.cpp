#include "support/background_write.h"

namespace dunra {

BackgroundWrite::~BackgroundWrite() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundWrite::post(std::function<void()> write) {
  {
    std::lock_guard lock(mutex_);
    next_ = std::move(write);
    ++posted_;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

void BackgroundWrite::flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t wanted = posted_;
  changed_.wait(lock, [&] { return done_ >= wanted; });
}

void BackgroundWrite::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return next_ || stopping_; });
    if (!next_) return;  // stopping with nothing left to write
    auto write = std::move(next_);
    next_ = nullptr;
    const std::uint64_t serving = posted_;
    lock.unlock();
    write();
    lock.lock();
    done_ = serving;
    changed_.notify_all();
  }
}

}  // namespace dunra
