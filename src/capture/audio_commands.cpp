// The audio commands of the pages: the input device list and the microphone check.
#include <mutex>

#include "capture/audio_commands.h"
#include "capture/input_devices.h"
#include "capture/mic_check.h"
#include "core/commands.h"
#include "support/channel.h"
#include "support/runtime.h"

namespace dunra {

namespace {

CommandReply list_input_devices(App& app, const CommandArgs&) {
  return nlohmann::ordered_json(input_device_names(*app.audio));
}

CommandReply mic_check(App& app, const CommandArgs&) {
  std::string device;
  {
    std::lock_guard lock(app.state->config->mutex);
    device = app.state->config->value.input_device;
  }
  // The probe blocks for its listening time, so it runs on the blocking pool.
  auto [tx, rx] = make_channel<std::string>(1);
  app.runtime->spawn_blocking([&app, device, tx = std::move(tx)]() mutable {
    tx.send(probe_microphone(*app.audio, *app.clock, device));
  });
  auto report = rx.recv();
  return nlohmann::ordered_json(report.value_or(""));
}

}  // namespace

void register_audio_commands(CommandTable& table) {
  table.add("list_input_devices", CommandRuns::Main, list_input_devices);
  table.add("mic_check", CommandRuns::Async, mic_check);
}

}  // namespace dunra
