#pragma once
// Running window work on the main thread from any thread and waiting for it.
#include <chrono>
#include <functional>
#include <optional>

#include "core/app.h"
#include "platform/shell.h"
#include "support/channel.h"

namespace dunra {

/// Runs `fn` on the main thread and returns when it ran; inline on the main thread. Returns at
/// once, without running it, when the event loop is gone.
void run_on_main(Shell& shell, std::function<void()> fn);

// Bounds the wait for the main loop, which runs our call between its other work.
inline constexpr auto kMainThreadWait = std::chrono::seconds(5);

/// Posts `work` to the main thread; `work` gets a reply function to call with its answer, then
/// or later (from the main loop). Nullopt when the main loop is gone or did not answer in time.
/// Unlike run_on_main the wait is bounded, so `work` must not refer to the caller's locals. On
/// the main thread the loop is served meanwhile: it runs `work` and brings a later answer.
template <class T>
std::optional<T> ask_main_thread(App& app, std::function<void(std::function<void(T)>)> work,
                                 std::chrono::milliseconds wait = kMainThreadWait) {
  auto [tx, rx] = make_channel<T>(1);
  bool posted = app.shell->post_main([work = std::move(work), tx]() mutable {
    work([tx](T answer) mutable { tx.try_send(std::move(answer)); });
  });
  if (!posted) return std::nullopt;
  if (app.shell->on_main_thread()) {
    std::optional<T> answer;
    app.shell->serve_main_until(
        [&] {
          if (auto [status, value] = rx.try_recv(); status == RecvStatus::Value) answer = std::move(value);
          return answer.has_value();
        },
        wait);
    return answer;
  }
  auto [status, answer] = rx.recv_timeout(wait);
  if (status != RecvStatus::Value) return std::nullopt;
  return answer;
}

}  // namespace dunra
