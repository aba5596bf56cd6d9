#include "support/exit_cleanup.h"

#include <map>
#include <mutex>
#include <utility>

namespace dunra {
namespace {

struct Registry {
  std::mutex mutex;
  std::uint64_t next = 0;
  std::map<std::uint64_t, std::function<void()>> steps;  // by registration order
};

Registry& registry() {
  static auto* r = new Registry;  // used until the very end: never destroyed
  return *r;
}

}  // namespace

ExitCleanup::ExitCleanup(std::function<void()> step) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  id_ = r.next++;
  r.steps.emplace(id_, std::move(step));
}

ExitCleanup::~ExitCleanup() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.steps.erase(id_);
}

void run_exit_cleanups() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& [id, step] : r.steps) {
    if (step) std::exchange(step, nullptr)();
  }
}

}  // namespace dunra
