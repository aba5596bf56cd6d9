#include "core/show_window.h"

#include <string>

#include "platform/shell.h"

namespace dunra {

void show_window(App& app, std::string_view label) {
  (void)app.shell->post_main([&app, label = std::string(label)] { present_window(app, label); });
}

void present_window(App& app, std::string_view label) {
  if (app.shell->has_window(label)) app.shell->show_window_now(label);
  app.shell->activate_app();
}

}  // namespace dunra
