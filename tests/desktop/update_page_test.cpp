// A page in the real shell checks the loopback feed, installs the update and relaunches,
// receiving the download reports in order.
#include <gtest/gtest.h>

#include <fstream>

#include "app/update_calls.h"
#include "context/page_rights.h"
#include "context/updater/updater.h"
#include "desktop/page_script.h"
#include "desktop/program_under_test.h"
#include "fakes/call_journal.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_http_server.h"
#include "fakes/inline_runtime.h"
#include "fakes/minisign_tool.h"
#include "fakes/tar_archive.h"
#include "fakes/test_certificates.h"
#include "platform/linux/gtk_shell.h"
#include "support/installation.h"
#include "test_env.h"

namespace dunra::desktop_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
window.update = async () => {
  const events = [];
  const found = await dunra.check();
  await dunra.downloadAndInstall((e) => events.push(e));
  events.push("resolved");
  return { found, events };
};
</script></body></html>)HTML";

TEST(UpdatePage, ChecksInstallsAndRelaunchesWithTheReportsInOrder) {
  ASSERT_TRUE(display_ready(10s));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  if (this_build_target("0.6.6").arch != "x86_64") GTEST_SKIP() << "the feed below answers for x86_64";
  TempDir dir;
  TestCertificates certificates = make_test_certificates(dir.path());
  FakeHttpServer server(certificates);
  TrustedCa trusted(certificates.ca_file);
  MinisignKeys keys = make_minisign_keys(dir.path() / "keys");

  fs::path installation = dir.path() / "app";
  fs::create_directories(installation);
  std::ofstream(installation / "dunra") << "old";
  std::ofstream(installation / kSelfUpdateMarker) << "marked";
  fs::path archive = dir.path() / "update.tar.gz";
  // The new program answers the updater's --version before the exchange.
  const std::string new_program = "#!/bin/sh\necho dunra 0.7.0\n";
  write_tar_gz(archive, {TarEntry::file("dunra", new_program, 0755), TarEntry::file(std::string(kSelfUpdateMarker), "marked"),
                         TarEntry::file("share/data.bin", std::string(300000, 'd'))});
  std::string signature = minisign_sign(keys, archive);
  std::ifstream in(archive, std::ios::binary);
  std::string archive_bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  FakeHttpReply download = FakeHttpReply::text(200, archive_bytes);
  download.content_type = "application/octet-stream";
  server.on("/update.tar.gz", download);
  nlohmann::json release = {{"version", "0.7.0"}, {"notes", "Nové"},
                            {"url", server.base_url() + "/update.tar.gz"}, {"signature", base64_line(signature)}};
  server.on("/api/dunra/update/linux/x86_64/0.6.6", FakeHttpReply::json(200, release.dump()));

  Updater updater(UpdaterSettings{true, false, {server.base_url() + "/api/dunra/update/{{target}}/{{arch}}/{{current_version}}"},
                                  keys.pubkey_setting},
                  "0.6.6", installation / "dunra");
  InlineRuntime runtime;
  CallJournal journal;
  FakeDesktop desktop(journal);
  App app;
  app.runtime = &runtime;
  app.desktop = &desktop;

  ShellConfig config;
  WindowSpec spec;
  spec.label = "menu";
  spec.url = "menu.html";
  config.windows.push_back(spec);
  config.serve = [](std::string_view path) -> std::optional<Asset> {
    if (path == "/menu.html") return Asset{kPage, "text/html"};
    return std::nullopt;
  };
  config.page_operations = page_operations();
  config.updates = make_update_calls(app, updater);
  auto* shell = new GtkShell(std::move(config));  // its windows live as long as the process
  app.shell = shell;
  shell->create_windows();
  WebKitWebView* view = shell->web_view("menu");
  ASSERT_TRUE(spin_until([&] {
    return call_js(view, "return location.protocol === 'dunra:' && typeof window.update === 'function'") == true;
  }, 20s));

  nlohmann::json result = call_js(view, "return await update()");
  ASSERT_TRUE(result.contains("events")) << result.dump();
  EXPECT_EQ(result["found"], (nlohmann::json{{"available", true}, {"version", "0.7.0"}, {"body", "Nové"}}));
  const nlohmann::json& events = result["events"];
  ASSERT_GE(events.size(), 4u) << events.dump();
  EXPECT_EQ(events[0], (nlohmann::json{{"event", "Started"}, {"data", {{"contentLength", archive_bytes.size()}}}}));
  std::size_t received = 0;
  for (std::size_t i = 1; i + 2 < events.size(); ++i) {
    ASSERT_EQ(events[i]["event"], "Progress") << i;
    received += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, archive_bytes.size());
  EXPECT_EQ(events[events.size() - 2], (nlohmann::json{{"event", "Finished"}}));
  EXPECT_EQ(events.back(), "resolved");
  std::ifstream installed(installation / "dunra");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(installed), {}), new_program);

  // Two installations at once: one is refused, and each callback hears only of its own.
  download.delay = 1000ms;
  server.on("/update.tar.gz", download);
  nlohmann::json both = call_js(view, R"JS(
    const heard = [[], []];
    const settle = (p) => p.then(() => "resolved", (e) => e);
    const outcomes = await Promise.all([0, 1].map((i) => settle(dunra.downloadAndInstall((e) => heard[i].push(e.event)))));
    return { outcomes, heard };)JS");
  ASSERT_TRUE(both.contains("outcomes")) << both.dump();
  std::size_t refused = both["outcomes"][0] == "resolved" ? 1 : 0;
  EXPECT_EQ(both["outcomes"][1 - refused], "resolved");
  EXPECT_EQ(both["outcomes"][refused], "an update is already being installed");
  EXPECT_EQ(both["heard"][refused], nlohmann::json::array());
  EXPECT_EQ(both["heard"][1 - refused].front(), "Started");
  EXPECT_EQ(both["heard"][1 - refused].back(), "Finished");

  EXPECT_EQ(call_js(view, "await dunra.relaunch(); return 'relaunched'"), "relaunched");
  EXPECT_EQ(journal.calls(), std::vector<std::string>{"relaunch " + (installation / "dunra").string()});
}

}  // namespace
}  // namespace dunra::desktop_test
