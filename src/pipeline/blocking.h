#pragma once
// Running one job on the runtime's blocking pool and waiting for its result from a task.
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "support/runtime.h"

namespace dunra {

/// The result of `job` run on the blocking pool; nullopt when the job failed (it threw, or the
/// pool dropped it).
template <class T>
std::optional<T> run_blocking(Runtime& runtime, std::function<T()> job) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  runtime.spawn_blocking([promise, job = std::move(job)] {
    try {
      promise->set_value(job());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  try {
    return future.get();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace dunra
