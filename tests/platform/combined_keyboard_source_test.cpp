#include "platform/linux/combined_keyboard_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "fakes/fake_keyboard_source.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

// A main source that listens until it is told to end, as a compositor's connection does.
class HeldOpenSource : public FakeKeyboardSource {
 public:
  Result<void> run(const KeyEventSink& sink) override {
    sink.running();
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return end_; });
    return {};
  }
  void end() {
    std::lock_guard lock(mutex_);
    end_ = true;
    ended_.notify_all();
  }
  std::optional<RouteNote> hotkey_route_missing() const override { return missing; }
  std::optional<RouteNote> missing;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool end_ = false;
};

struct Delivered {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uint16_t> codes;

  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return codes.size() >= n; });
  }
};

// The second source's thread lasts as long as the process: the sources it uses are never freed.
TEST(CombinedKeyboardSource, TheSecondSourcesEventsReachTheListenerAndItKeepsTheKeyKeptBefore) {
  auto* main = new HeldOpenSource;
  auto* second = new FakeKeyboardSource;
  second->add_session(std::vector<KeyEvent>{{KeyEventKind::Down, 100}, {KeyEventKind::Up, 100}});
  auto* combined = new CombinedKeyboardSource(*main, *second, "");
  const KeptKey f8{100, 0};
  ASSERT_TRUE(combined->keep_from_focus(f8));

  Delivered delivered;
  KeyEventSink sink{.running = [] {},
                    .held = [](const std::vector<std::uint16_t>&) {},
                    .deliver =
                        [&](const KeyEvent& event) {
                          std::lock_guard lock(delivered.mutex);
                          delivered.codes.push_back(event.code);
                          delivered.changed.notify_all();
                        }};
  std::thread listener([&] { (void)combined->run(sink); });
  EXPECT_TRUE(delivered.wait_for(2));
  main->end();
  listener.join();
  EXPECT_EQ(delivered.codes, (std::vector<std::uint16_t>{100, 100}));
  // Kept by both when asked; by the second again as it began listening.
  EXPECT_EQ(main->kept, (std::vector<std::optional<KeptKey>>{f8}));
  ASSERT_GE(second->kept.size(), 2u);
  EXPECT_EQ(second->kept[1], f8);
}

TEST(CombinedKeyboardSource, AKeyRefusedByEitherIsRefusedAndTheMissingRouteNamesWhatTheSecondGives) {
  HeldOpenSource main;
  FakeKeyboardSource second;
  CombinedKeyboardSource combined(main, second, "V oknech X11 ji slyší.");
  second.refused = KeptKey{100, 0};
  EXPECT_FALSE(combined.keep_from_focus(KeptKey{100, 0}));
  EXPECT_TRUE(combined.keep_from_focus(KeptKey{101, 0}));
  main.refused = KeptKey{101, 0};
  EXPECT_FALSE(combined.keep_from_focus(KeptKey{101, 0}));

  EXPECT_EQ(combined.hotkey_route_missing(), std::nullopt);
  main.missing = RouteNote{"compositor_no_keys", {}, "Kompozitor klávesy nedává."};
  EXPECT_EQ(combined.hotkey_route_missing(),
            (RouteNote{"compositor_no_keys", {}, "Kompozitor klávesy nedává. V oknech X11 ji slyší."}));
}

}  // namespace
}  // namespace dunra
