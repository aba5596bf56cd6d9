#include "core/commands.h"
#include "pipeline/dictation_task.h"
#include "pipeline/retry_failed.h"

namespace dunra {

namespace {

CommandReply run_retry_last_failed(App& app, const CommandArgs&) {
  auto tools = dictation_tools();
  if (!tools) return fail(kDictationToolsMissing);
  auto text = retry_last_failed(app, *tools->cleanup);
  if (!text) return fail(text.error());
  return nlohmann::ordered_json(*text);
}

}  // namespace

void register_pipeline_commands(CommandTable& table) {
  table.add("retry_last_failed", CommandRuns::Async, run_retry_last_failed);
}

}  // namespace dunra
