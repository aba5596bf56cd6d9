#pragma once
// Serialised writes of one target where the newest data lands last. A writer takes a ticket
// when it has its data, then runs its write; the writes run one at a time, and a write whose
// ticket is older than one already written successfully is skipped, since the target already
// holds newer data. Safe from any thread.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "support/result.h"

namespace dunra {

class NewestLast {
 public:
  std::uint64_t take_ticket() { return next_.fetch_add(1) + 1; }

  /// The write's result; success without calling `write` when a newer ticket was written.
  template <class Write>
  Result<void> run(std::uint64_t ticket, Write&& write) {
    std::lock_guard lock(mutex_);
    if (ticket < written_) return {};
    Result<void> result = write();
    if (result) written_ = ticket;
    return result;
  }

  /// Runs `step` between two writes, whatever their tickets (a step on what the last write left,
  /// such as committing it); it takes no ticket and skips no later write.
  template <class Step>
  Result<void> run_between(Step&& step) {
    std::lock_guard lock(mutex_);
    return step();
  }

 private:
  std::atomic<std::uint64_t> next_{0};
  std::mutex mutex_;
  std::uint64_t written_ = 0;
};

}  // namespace dunra
