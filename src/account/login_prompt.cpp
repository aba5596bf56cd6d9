#include "account/login_prompt.h"

#include <chrono>
#include <thread>

#include "core/show_window.h"
#include "platform/shell.h"
#include "support/clock.h"

namespace dunra {

void prompt_login_at_startup(App& app) {
  std::thread([&app] {
    app.clock->sleep_for(std::chrono::milliseconds(1800));
    show_window(app, "menu");
    app.shell->emit("dunra://login-required", nullptr);
  }).detach();
}

}  // namespace dunra
