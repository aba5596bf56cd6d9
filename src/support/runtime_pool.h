#pragma once
// The program's Runtime: one thread pool for tasks and a separate one for blocking work, over
// Boost.Asio. Tasks may wait (through the Clock, on channels, on HTTP replies), so each pool has
// more threads than the program runs long tasks at once. Safe to call from any thread.
#include <cstddef>
#include <functional>
#include <memory>

#include "support/runtime.h"

namespace dunra {

class RuntimePool final : public Runtime {
 public:
  RuntimePool(std::size_t task_threads = 16, std::size_t blocking_threads = 8);
  /// Waits for every task and every blocking job already spawned to finish.
  ~RuntimePool() override;
  RuntimePool(const RuntimePool&) = delete;
  RuntimePool& operator=(const RuntimePool&) = delete;

  void spawn(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> work) override;

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace dunra
