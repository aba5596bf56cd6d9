#include "core/app_handle.h"

#include <atomic>

namespace dunra {
namespace {
std::atomic<App*> g_app_handle{nullptr};
}

bool publish_app_handle(App& app) {
  App* expected = nullptr;
  return g_app_handle.compare_exchange_strong(expected, &app);
}

App* app_handle() { return g_app_handle.load(); }

}  // namespace dunra
