#include "capture/audio_commands.h"
#include "capture/keyboard_commands.h"
#include "capture/overlay_commands.h"
#include "capture/test_record.h"
#include "core/commands.h"
#include "pipeline/dictation_task.h"

namespace dunra {

namespace {

CommandReply run_test_record(App& app, const CommandArgs&) {
  auto tools = dictation_tools();
  if (!tools) return fail(kDictationToolsMissing);
  auto text = test_record(app, *tools->upload, *tools->cleanup);
  if (!text) return fail(text.error());
  return nlohmann::ordered_json(*text);
}

}  // namespace

void register_capture_commands(CommandTable& table) {
  register_keyboard_commands(table);
  register_audio_commands(table);
  register_overlay_commands(table);
  table.add("test_record", CommandRuns::Async, run_test_record);
}

}  // namespace dunra
