#include "platform/linux/one_shot_timer.h"

namespace dunra {

namespace {

struct OneShot {
  guint& timer;
  std::function<void()> fire;
};

}  // namespace

void restart_one_shot(guint& timer, unsigned after_ms, std::function<void()> fire) {
  if (timer) g_source_remove(timer);
  timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, after_ms,
      +[](gpointer data) -> gboolean {
        auto& shot = *static_cast<OneShot*>(data);
        shot.timer = 0;
        shot.fire();
        return G_SOURCE_REMOVE;
      },
      new OneShot{timer, std::move(fire)}, +[](gpointer data) { delete static_cast<OneShot*>(data); });
}

}  // namespace dunra
