#include "support/runtime_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "fakes/fake_clock.h"
#include "fakes/inline_runtime.h"
#include "support/channel.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

TEST(RuntimePool, RunsEveryTaskAndJobBeforeItIsDestroyed) {
  std::atomic<int> done{0};
  {
    RuntimePool runtime(2, 2);
    for (int i = 0; i < 50; ++i) {
      runtime.spawn([&] { ++done; });
      runtime.spawn_blocking([&] { ++done; });
    }
  }
  EXPECT_EQ(done, 100);
}

TEST(RuntimePool, BlockingWorkDoesNotHoldUpTasks) {
  RuntimePool runtime(1, 1);
  auto [release_tx, release_rx] = make_channel<int>();
  auto [done_tx, done_rx] = make_channel<int>();
  auto release = std::make_shared<Receiver<int>>(std::move(release_rx));
  runtime.spawn_blocking([release] { release->recv_timeout(10s); });
  runtime.spawn([tx = std::move(done_tx)]() mutable { tx.send(1); });
  EXPECT_EQ(done_rx.recv_timeout(10s).first, RecvStatus::Value);
  release_tx.send(1);
}

TEST(RuntimePool, SurvivesATaskThatThrows) {
  RuntimePool runtime(1, 1);
  auto [tx, rx] = make_channel<int>();
  runtime.spawn([] { throw std::runtime_error("boom"); });
  runtime.spawn([tx = std::move(tx)]() mutable { tx.send(7); });
  EXPECT_EQ(rx.recv_timeout(10s).first, RecvStatus::Value);
}

TEST(FakeClock, SleepsAdvanceVirtualTimeAndAreRecorded) {
  FakeClock clock(1000);
  auto start = clock.now();
  clock.sleep_for(800ms);
  clock.sleep_for(2s);
  EXPECT_EQ(clock.now() - start, 2800ms);
  EXPECT_EQ(clock.unix_seconds(), 1002);
  EXPECT_EQ(clock.sleeps(), (std::vector<Clock::Duration>{800ms, 2s}));
}

TEST(FakeClock, HookCanEndAPollingLoop) {
  FakeClock clock;
  std::atomic<bool> running{true};
  int polls = 0;
  clock.set_on_sleep([&](Clock::Duration) {
    if (++polls == 3) running = false;
  });
  while (running) clock.sleep_for(300ms);
  EXPECT_EQ(clock.sleeps().size(), 3u);
}

TEST(InlineRuntime, DrainWaitsForNestedWork) {
  InlineRuntime runtime;
  std::atomic<int> done{0};
  runtime.spawn([&] {
    std::this_thread::sleep_for(5ms);
    runtime.spawn_blocking([&] {
      std::this_thread::sleep_for(5ms);
      ++done;
    });
    ++done;
  });
  runtime.drain();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(runtime.spawned(), 1);
  EXPECT_EQ(runtime.spawned_blocking(), 1);
}

}  // namespace
}  // namespace dunra
