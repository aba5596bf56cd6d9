#include "support/runtime_pool.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdio>
#include <exception>

namespace dunra {

struct RuntimePool::Pools {
  boost::asio::thread_pool tasks;
  boost::asio::thread_pool blocking;
  Pools(std::size_t task_threads, std::size_t blocking_threads)
      : tasks(task_threads), blocking(blocking_threads) {}
};

namespace {

// An exception escaping a job would end its pool thread (and the process); it is reported
// instead, so one faulty job cannot take the runtime down.
void post_guarded(boost::asio::thread_pool& pool, std::function<void()> job) {
  boost::asio::post(pool, [job = std::move(job)] {
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Dunra: task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "Dunra: task failed\n");
    }
  });
}

}  // namespace

RuntimePool::RuntimePool(std::size_t task_threads, std::size_t blocking_threads)
    : pools_(std::make_unique<Pools>(task_threads, blocking_threads)) {}

RuntimePool::~RuntimePool() {
  pools_->tasks.join();
  pools_->blocking.join();
}

void RuntimePool::spawn(std::function<void()> task) { post_guarded(pools_->tasks, std::move(task)); }

void RuntimePool::spawn_blocking(std::function<void()> work) { post_guarded(pools_->blocking, std::move(work)); }

}  // namespace dunra
