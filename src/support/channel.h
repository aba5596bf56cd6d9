#pragma once
// Multi-producer channels, bounded or unbounded. A channel closes for its receiver when the
// last Sender is gone; it closes for its senders when the Receiver is gone.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace dunra {

namespace detail {
template <class T>
struct ChannelCore {
  std::mutex mutex;
  std::condition_variable readable;
  std::condition_variable writable;
  std::deque<T> queue;
  std::size_t capacity = 0;  // 0: unbounded
  std::size_t senders = 0;
  bool receiver_alive = true;
};
}  // namespace detail

enum class RecvStatus { Value, Timeout, Closed };

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) { attach(); }
  Sender(const Sender& other) : core_(other.core_) { attach(); }
  Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~Sender() { detach(); }

  /// Blocks while a bounded channel is full. False when the receiver is gone (the value is dropped).
  bool send(T value) {
    if (!core_) return false;
    std::unique_lock lock(core_->mutex);
    core_->writable.wait(lock, [&] {
      return !core_->receiver_alive || core_->capacity == 0 || core_->queue.size() < core_->capacity;
    });
    if (!core_->receiver_alive) return false;
    core_->queue.push_back(std::move(value));
    core_->readable.notify_one();
    return true;
  }

  /// Never blocks: false when a bounded channel is full or the receiver is gone.
  bool try_send(T value) {
    if (!core_) return false;
    std::lock_guard lock(core_->mutex);
    if (!core_->receiver_alive) return false;
    if (core_->capacity != 0 && core_->queue.size() >= core_->capacity) return false;
    core_->queue.push_back(std::move(value));
    core_->readable.notify_one();
    return true;
  }

  explicit operator bool() const { return core_ != nullptr; }

  /// Drops this sender now; the channel closes when it was the last one.
  void reset() {
    detach();
    core_.reset();
  }

 private:
  void attach() {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
  void detach() {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    if (--core_->senders == 0) core_->readable.notify_all();
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    close();
    core_ = std::move(other.core_);
    return *this;
  }
  ~Receiver() { close(); }

  /// Waits for a value; nullopt once the channel is empty and every sender is gone.
  std::optional<T> recv() {
    std::unique_lock lock(core_->mutex);
    core_->readable.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
    return pop(lock);
  }

  /// Waits at most `timeout` for a value.
  template <class Rep, class Period>
  std::pair<RecvStatus, std::optional<T>> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(core_->mutex);
    bool ready = core_->readable.wait_for(
        lock, timeout, [&] { return !core_->queue.empty() || core_->senders == 0; });
    if (!ready) return {RecvStatus::Timeout, std::nullopt};
    auto value = pop(lock);
    return {value ? RecvStatus::Value : RecvStatus::Closed, std::move(value)};
  }

  /// Takes a value only if one is waiting.
  std::pair<RecvStatus, std::optional<T>> try_recv() {
    std::unique_lock lock(core_->mutex);
    if (core_->queue.empty()) {
      return {core_->senders == 0 ? RecvStatus::Closed : RecvStatus::Timeout, std::nullopt};
    }
    return {RecvStatus::Value, pop(lock)};
  }

  /// Whether every sender is gone: what waits in the channel is all that will ever come.
  bool senders_gone() const {
    std::lock_guard lock(core_->mutex);
    return core_->senders == 0;
  }

  explicit operator bool() const { return core_ != nullptr; }

 private:
  std::optional<T> pop(std::unique_lock<std::mutex>&) {
    if (core_->queue.empty()) return std::nullopt;
    T value = std::move(core_->queue.front());
    core_->queue.pop_front();
    core_->writable.notify_one();
    return value;
  }
  void close() {
    if (!core_) return;
    std::deque<T> dropped;  // destroyed outside the lock: a value may hold a sender of its own
    {
      std::lock_guard lock(core_->mutex);
      core_->receiver_alive = false;
      dropped.swap(core_->queue);
      core_->writable.notify_all();
    }
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

/// A channel of unbounded capacity (capacity 0) or of the given capacity.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity = 0) {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  core->capacity = capacity;
  return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace dunra
