// The small commands that show, hide and open things, and finish the onboarding.
#include <string>

#include "core/core_commands.h"
#include "core/settings_file.h"
#include "core/show_window.h"
#include "platform/desktop.h"
#include "platform/shell.h"
#include "support/unicode.h"

namespace dunra {

namespace {

const char* legal_document_path(std::string_view doc) {
  if (doc == "eula") return "legal/LICENSE.txt";
  if (doc == "privacy") return "legal/PRIVACY-POLICY.txt";
  if (doc == "copyright") return "legal/COPYRIGHT.txt";
  return nullptr;
}

CommandReply open_legal(App& app, const CommandArgs& args) {
  auto doc = args.text("doc");
  if (!doc) return fail(doc.error());
  const char* document = legal_document_path(*doc);
  if (!document) return fail("neznámý dokument");
  auto resources = app.shell->resource_dir();
  if (!resources) return fail(resources.error());
  app.desktop->open_url((*resources / document).string());
  return nullptr;
}

CommandReply open_settings(App& app, const CommandArgs&) {
  show_window(app, "settings");
  return nullptr;
}

CommandReply close_settings(App& app, const CommandArgs&) {
  if (app.shell->has_window("settings")) app.shell->hide_window("settings");
  return nullptr;
}

CommandReply close_onboarding(App& app, const CommandArgs&) {
  if (app.shell->has_window("onboarding")) app.shell->hide_window("onboarding");
  show_window(app, "menu");
  return nullptr;
}

CommandReply complete_onboarding(App& app, const CommandArgs&) {
  ConfigToWrite copy;
  {
    std::lock_guard lock(app.state->config->mutex);
    app.state->config->value.onboarded = true;
    copy = config_to_write(app.state->config->value);
  }
  auto written = write_config_file(app.state->config_path, copy);
  if (!written) return fail(written.error());
  return nullptr;
}

CommandReply open_external(App& app, const CommandArgs& args) {
  auto url = args.text("url");
  if (!url) return fail(url.error());
  std::string address(unicode::trim_white_space(*url));
  if (!address.starts_with("https://") && !address.starts_with("http://")) return fail("neplatná URL");
  app.desktop->open_url(address);
  return nullptr;
}

}  // namespace

void register_window_commands(CommandTable& table) {
  table.add("open_legal", CommandRuns::Main, open_legal);
  table.add("open_settings", CommandRuns::Main, open_settings);
  table.add("close_settings", CommandRuns::Main, close_settings);
  table.add("close_onboarding", CommandRuns::Main, close_onboarding);
  table.add("complete_onboarding", CommandRuns::Main, complete_onboarding);
  table.add("open_external", CommandRuns::Main, open_external);
}

}  // namespace dunra
