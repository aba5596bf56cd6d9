#include "account/sync_push.h"
#include "core/commands.h"
#include "core/stores.h"
#include "pipeline/dictation_task.h"
#include "pipeline/learning_commands.h"
#include "pipeline/local_files.h"
#include "pipeline/offline_download.h"
#include "pipeline/retry_failed.h"
#include "pipeline/test_record.h"

namespace dunra {

namespace {

CommandReply run_retry_last_failed(App& app, const CommandArgs&) {
  auto tools = dictation_tools();
  if (!tools) return fail(kDictationToolsMissing);
  auto text = retry_last_failed(app, *tools->cleanup);
  if (!text) return fail(text.error());
  return nlohmann::ordered_json(*text);
}

CommandReply run_test_record(App& app, const CommandArgs&) {
  auto tools = dictation_tools();
  if (!tools) return fail(kDictationToolsMissing);
  auto text = test_record(app, *tools->upload, *tools->cleanup);
  if (!text) return fail(text.error());
  return nlohmann::ordered_json(*text);
}

CommandReply learned_reply(const Result<std::vector<DictEntry>>& learned) {
  if (!learned) return fail(learned.error());
  return nlohmann::ordered_json::parse(dictionary_to_json(*learned));
}

CommandReply run_learn_correction(App& app, const CommandArgs& args) {
  auto original = args.text("original");
  if (!original) return fail(original.error());
  auto corrected = args.text("corrected");
  if (!corrected) return fail(corrected.error());
  return learned_reply(learn_correction(app, *original, *corrected, sync_dictionary));
}

CommandReply run_learn_from_clipboard(App& app, const CommandArgs&) {
  return learned_reply(learn_from_clipboard(app, sync_dictionary));
}

CommandReply run_local_status(App&, const CommandArgs&) { return local_status(); }

CommandReply run_local_download(App& app, const CommandArgs&) {
  auto done = download_offline_engine(app, offline_sources());
  if (!done) return fail(done.error());
  return nlohmann::ordered_json(*done);
}

}  // namespace

void register_pipeline_commands(CommandTable& table) {
  table.add("retry_last_failed", CommandRuns::Async, run_retry_last_failed);
  table.add("learn_correction", CommandRuns::Main, run_learn_correction);
  table.add("learn_from_clipboard", CommandRuns::Main, run_learn_from_clipboard);
  table.add("local_status", CommandRuns::Main, run_local_status);
  table.add("local_download", CommandRuns::Async, run_local_download);
  table.add("test_record", CommandRuns::Async, run_test_record);
}

}  // namespace dunra
