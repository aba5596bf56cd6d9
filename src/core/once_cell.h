#pragma once
// A process-wide value set once; later sets are ignored. Readers see nothing or the final value.
#include <mutex>
#include <optional>

namespace dunra {

template <class T>
class OnceCell {
 public:
  /// True when this call set the value.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_ = std::move(value);
    return true;
  }
  /// The value, or nullopt while unset.
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

}  // namespace dunra
