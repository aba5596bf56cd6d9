#include "core/show_window.h"

#include "core/app.h"
#include "platform/shell.h"

namespace dunra {

void show_window(App& app, const std::string& label) {
  Shell* shell = app.shell;
  shell->post_main([shell, label] {
    if (shell->has_window(label)) shell->show_window_now(label);
    shell->activate_app();
  });
}

}  // namespace dunra
