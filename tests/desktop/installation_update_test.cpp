// The whole road of an installation of its own: `cmake --install` into a prefix whose bin holds
// other programs, the installed program started through bin/dunra, an update found and installed
// through the settings page from a loopback HTTPS feed signed with this build's test key, and
// the relaunch into the new version. The programs beside it stay as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <nlohmann/json.hpp>

#include "context/updater/update_feed.h"
#include "core/settings_file.h"
#include "desktop/page_probe.h"
#include "desktop/page_user.h"
#include "desktop/program_in_home.h"
#include "fakes/fake_http_server.h"
#include "fakes/minisign_tool.h"
#include "fakes/tar_archive.h"
#include "fakes/test_certificates.h"
#include "support/installation.h"

namespace dunra::desktop_test {
namespace {

namespace fs = std::filesystem;

// The release: a program that only notes each start in its home, with its legal texts.
constexpr const char* kNewProgram = "#!/bin/sh\necho 0.7.0 >> \"$HOME/started-0.7.0\"\n";

bool cmake_install(const fs::path& prefix, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv{DUNRA_CMAKE, "--install", DUNRA_BUILD_DIR, "--prefix", prefix.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  Child install(argv, {}, quiet);
  ::close(quiet);
  return install.wait_exit(120s) == 0;
}

std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    files[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : read_text(entry.path());
  }
  return files;
}

MinisignKeys build_test_key() {
  fs::path dir = DUNRA_UPDATE_TEST_KEY_DIR;
  MinisignKeys keys{dir / "update.pub", dir / "update.key", read_text(dir / "update.pub"), ""};
  keys.pubkey_setting = base64_line(keys.public_text);
  return keys;
}

bool settings_shown(pid_t pid) {
  for (const XWindow& w : windows_of(pid)) {
    if (w.mapped && w.title == "Dunra — Nastavení") return true;
  }
  return false;
}

TEST(InstallationOfItsOwn, InstallsBesideOtherProgramsAndUpdatesOnlyItself) {
  ASSERT_TRUE(display_ready(10s));
  if (this_build_target("0.6.6").arch != "x86_64") GTEST_SKIP() << "the feed below answers for x86_64";
  TempDir prefix;
  fs::path bin = prefix.path() / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "whisper-cli") << "another program";
  std::ofstream(bin / "my-script") << "#!/bin/sh\necho mine\n";
  fs::permissions(bin / "my-script", fs::perms(0755));

  ASSERT_TRUE(cmake_install(prefix.path()));
  // The layout and the desktop entry as the desktop reads them.
  fs::path installation = prefix.path() / "lib" / "dunra";
  EXPECT_EQ(fs::read_symlink(bin / "dunra"), "../lib/dunra/dunra");
  EXPECT_TRUE(carries_self_update_marker(installation));
  EXPECT_TRUE(fs::is_regular_file(installation / "legal" / "LICENSE.txt"));
  EXPECT_TRUE(fs::is_regular_file(prefix.path() / "share/icons/hicolor/scalable/apps/dunra.svg"));
  fs::path entry = prefix.path() / "share/applications/app.dunra.Dunra.desktop";
  EXPECT_NE(read_text(entry).find("Exec=\"" + (bin / "dunra").string() + "\"\n"), std::string::npos) << read_text(entry);
  EXPECT_EQ(run({"desktop-file-validate", entry.string()}, 30s), 0) << read_text(entry);
  // The same program built with the page probe and this build's test update key. The installed
  // one goes first: the install takes a file with the same time and size as up to date.
  fs::remove(installation / "dunra");
  ASSERT_TRUE(cmake_install(prefix.path(), {"--component", "update_test"}));
  const auto others = files_in(bin);

  TempDir certificates_dir;
  TestCertificates certificates = make_test_certificates(certificates_dir.path());
  FakeHttpServer feed(certificates);
  fs::path archive = certificates_dir.path() / "update.tar.gz";
  write_tar_gz(archive, {TarEntry::file("dunra", kNewProgram, 0755),
                         TarEntry::file(std::string(kSelfUpdateMarker), "marked"),
                         TarEntry::file("legal/LICENSE.txt", "licence 0.7.0")});
  std::string signature = minisign_sign(build_test_key(), archive, false, "version:0.7.0 file:update.tar.gz");
  FakeHttpReply download = FakeHttpReply::text(200, read_text(archive));
  download.content_type = "application/octet-stream";
  feed.on("/update.tar.gz", download);
  nlohmann::json release = {{"version", "0.7.0"}, {"notes", "Nové"},
                            {"url", feed.base_url() + "/update.tar.gz"}, {"signature", base64_line(signature)}};
  feed.on("/api/dunra/update/linux/x86_64/0.6.6", FakeHttpReply::json(200, release.dump()));

  FakeHttpServer service;  // the main window's own calls stay on this machine
  Config config = default_config();
  config.onboarded = true;
  config.backend_url = service.base_url();
  ProgramInHome dunra(config_to_value(config).dump(2), (bin / "dunra").string());
  ASSERT_TRUE(dunra.start_and_wait_until_ready(30s, {{"DUNRA_UPDATE_URL", feed.base_url()},
                                                     {"DUNRA_CA_FILE", certificates.ca_file.string()}}))
      << dunra.logs();
  PageProbe probe(dunra.probe_socket());
  ASSERT_TRUE(probe.wait_until_loaded("menu")) << dunra.logs();
  probe.eval("menu", "invoke('open_settings'); return 0");
  ASSERT_TRUE(spin_until([&] { return settings_shown(dunra.pid()); }, 10s)) << dunra.logs();
  ASSERT_TRUE(probe.wait_for("settings", "typeof loadSucceeded !== 'undefined' && loadSucceeded", 20s)) << dunra.logs();

  // The user checks, then installs; the page relaunches into the new version.
  ASSERT_EQ(probe.eval("settings", pressing("#check-updates-btn")), "");
  ASSERT_TRUE(probe.wait_for("settings", "el('update-card').classList.contains('has-update')", 20s))
      << probe.eval("settings", "return el('update-status-text').textContent") << dunra.logs();
  ASSERT_EQ(probe.eval("settings", pressing("#check-updates-btn")), "");
  fs::path started = dunra.home() / "started-0.7.0";
  EXPECT_TRUE(spin_until([&] { return !dunra.running(); }, 60s)) << dunra.logs();
  EXPECT_TRUE(spin_until([&] { return read_text(started) == "0.7.0\n"; }, 20s)) << dunra.logs();

  EXPECT_EQ(files_in(bin), others) << "the programs beside it are as they were";
  EXPECT_EQ(read_text(installation / "legal" / "LICENSE.txt"), "licence 0.7.0");
  for (const auto& left : fs::directory_iterator(installation.parent_path())) {
    EXPECT_EQ(left.path().filename(), "dunra") << "a work folder was left: " << left.path();
  }
  Child again({(bin / "dunra").string()}, {{"HOME", dunra.home().string()}});
  EXPECT_EQ(again.wait_exit(10s), 0);
  EXPECT_EQ(read_text(started), "0.7.0\n0.7.0\n") << "bin/dunra runs the new version";
}

}  // namespace
}  // namespace dunra::desktop_test
