#include "capture/main_thread.h"

#include <future>
#include <memory>

#include "platform/shell.h"

namespace dunra {

void run_on_main(Shell& shell, std::function<void()> fn) {
  if (shell.on_main_thread()) {
    fn();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  bool posted = shell.post_main([fn = std::move(fn), done] {
    fn();
    done->set_value();
  });
  if (posted) finished.wait();
}

}  // namespace dunra
