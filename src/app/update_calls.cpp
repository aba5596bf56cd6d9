#include "app/update_calls.h"

#include "context/updater/updater.h"
#include "platform/desktop.h"
#include "platform/shell.h"
#include "support/runtime.h"

namespace dunra {

UpdateCalls make_update_calls(App& app, Updater& updater) {
  return UpdateCalls{
      .check =
          [&app, &updater](std::function<void(CommandReply)> respond) {
            app.runtime->spawn_blocking([&updater, respond] { respond(updater.check()); });
          },
      .download_and_install =
          [&app, &updater](std::function<void(nlohmann::ordered_json)> on_event,
                           std::function<void(CommandReply)> respond) {
            app.runtime->spawn_blocking([&updater, on_event, respond] {
              auto installed = updater.download_and_install([&](const DownloadEvent& e) { on_event(e.to_json()); });
              respond(installed ? CommandReply(nullptr) : fail(installed.error()));
            });
          },
      .relaunch =
          [&app, &updater](std::function<void(CommandReply)> respond) {
            if (auto started = app.desktop->relaunch(updater.program()); !started) {
              respond(fail(started.error()));
              return;
            }
            respond(nullptr);
            app.shell->request_exit(0);
          },
  };
}

}  // namespace dunra
