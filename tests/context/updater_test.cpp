// The updater end to end against a loopback HTTPS feed: the check, the download events, the
// signature, the unpacking and the swap of a temporary installation folder that shares its
// parent with other programs.
#include "context/updater/updater.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "support/installation.h"
#include "support/process.h"

#include "fakes/fake_http_server.h"
#include "fakes/file_size_limit.h"
#include "fakes/minisign_tool.h"
#include "fakes/tar_archive.h"
#include "fakes/test_certificates.h"
#include "test_env.h"

namespace dunra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kFeedPath = "/api/dunra/update/linux/x86_64/0.6.6";

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file and folder under `dir` with its content.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    files[fs::relative(entry.path(), dir).string()] = entry.is_regular_file() ? read_bytes(entry.path()) : "<dir>";
  }
  return files;
}

const TarEntry kMarker = TarEntry::file(std::string(kSelfUpdateMarker), "marked");
// The new program as the updater tries it before the exchange.
constexpr const char* kNewProgram = "#!/bin/sh\necho dunra 0.7.0\n";

// The start of a program built for aarch64: this machine's kernel refuses to run it.
std::string foreign_program() {
  std::string elf(64, '\0');
  elf.replace(0, 7, "\x7f" "ELF\x02\x01\x01");
  elf[16] = 2;        // an executable
  elf[18] = '\xb7';   // aarch64
  elf[20] = 1;
  return elf;
}

// Only the machine name of this build can be asked for; the feed answers for x86_64.
bool feed_fits_this_machine() { return this_build_target("0.6.6").arch == "x86_64"; }

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!feed_fits_this_machine()) GTEST_SKIP() << "the fixtures name x86_64";
    fs::create_directories(installation_ / "share");
    std::ofstream(installation_ / "dunra") << "old program";
    fs::permissions(installation_ / "dunra", fs::perms(0755));
    std::ofstream(installation_ / "share" / "old.txt") << "old";
    std::ofstream(installation_ / kSelfUpdateMarker) << "marked";
    // Other programs the user keeps beside the installation.
    std::ofstream(installation_.parent_path() / "whisper-cli") << "another program";
    std::ofstream(installation_.parent_path() / "my-script") << "#!/bin/sh\necho mine\n";
    neighbours_ = snapshot_beside();
    serve_release({TarEntry::file("dunra", kNewProgram, 0755), TarEntry::file("share/new.txt", std::string(70000, 'n')),
                   kMarker});
  }

  // What lies beside the installation, the installation itself left out.
  std::map<std::string, std::string> snapshot_beside() {
    auto all = snapshot(installation_.parent_path());
    std::erase_if(all, [](const auto& entry) { return entry.first == "app" || entry.first.starts_with("app/"); });
    return all;
  }

  // Makes, signs and serves an archive with `entries`; `archive_edit` changes the served bytes.
  void serve_release(const std::vector<TarEntry>& entries, const MinisignKeys* signer = nullptr,
                     bool chunked = false, const std::function<void(std::string&)>& archive_edit = nullptr,
                     const std::string& trusted_comment = "timestamp:0\tfile:update.tar.gz") {
    fs::path archive = dir_.path() / "update.tar.gz";
    write_tar_gz(archive, entries);
    std::string signature = minisign_sign(signer ? *signer : keys_, archive, false, trusted_comment);
    archive_bytes_ = read_bytes(archive);
    std::string served = archive_bytes_;
    if (archive_edit) archive_edit(served);
    FakeHttpReply download = FakeHttpReply::text(200, served);
    download.content_type = "application/octet-stream";
    download.chunked = chunked;
    download.delay = archive_delay_;
    server_.on("/files/update.tar.gz", download);
    nlohmann::json release = {{"version", "0.7.0"}, {"notes", "Novinky"}, {"pub_date", "2025-01-01T00:00:00Z"},
                              {"platforms", {{"linux-x86_64", {{"url", server_.base_url() + "/files/update.tar.gz"},
                                                               {"signature", base64_line(signature)}}}}}};
    server_.on(kFeedPath, FakeHttpReply::json(200, release.dump()));
  }

  Updater make_updater() {
    return Updater(UpdaterSettings{true, false, {server_.base_url() + "/api/dunra/update/{{target}}/{{arch}}/{{current_version}}"},
                                   keys_.pubkey_setting},
                   "0.6.6", installation_ / "dunra");
  }

  // Checks, then installs; the events as the page gets them.
  Result<void> install(Updater& updater, std::vector<nlohmann::ordered_json>* events = nullptr) {
    auto found = updater.check();
    EXPECT_TRUE(found) << found.error();
    return updater.download_and_install([&](const DownloadEvent& e) {
      if (events) events->push_back(e.to_json());
    });
  }

  // The other programs beside the installation are there byte for byte, and nothing was added.
  void expect_nothing_beside() { EXPECT_EQ(snapshot_beside(), neighbours_); }

  TempDir dir_;
  TestCertificates certificates_ = make_test_certificates(dir_.path());
  FakeHttpServer server_{certificates_};
  TrustedCa trusted_{certificates_.ca_file};
  MinisignKeys keys_ = make_minisign_keys(dir_.path() / "keys");
  fs::path installation_ = dir_.path() / "place" / "app";
  std::map<std::string, std::string> neighbours_;
  std::string archive_bytes_;
  std::chrono::milliseconds archive_delay_{0};
};

TEST_F(UpdaterTest, ChecksThenInstallsTheSignedReleaseInPlace) {
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "without Content-Length" : "with Content-Length");
    // The signature may name the version it is for.
    serve_release({TarEntry::file("dunra", kNewProgram, 0755), TarEntry::file("share/new.txt", std::string(70000, 'n')),
                   kMarker},
                  nullptr, chunked, nullptr, chunked ? "timestamp:0\tfile:update.tar.gz" : "version:0.7.0 target:linux-x86_64 timestamp:0");
    Updater updater = make_updater();
    auto found = updater.check();
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, (nlohmann::ordered_json{{"available", true}, {"version", "0.7.0"}, {"body", "Novinky"}}));

    std::vector<nlohmann::ordered_json> events;
    auto installed = updater.download_and_install([&](const DownloadEvent& e) { events.push_back(e.to_json()); });
    ASSERT_TRUE(installed) << installed.error();

    ASSERT_GE(events.size(), 3u);
    nlohmann::ordered_json started{{"event", "Started"}, {"data", nlohmann::ordered_json::object()}};
    if (!chunked) started["data"]["contentLength"] = archive_bytes_.size();
    EXPECT_EQ(events.front(), started);
    EXPECT_EQ(events.back(), (nlohmann::ordered_json{{"event", "Finished"}}));
    std::size_t total = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["event"], "Progress");
      total += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(total, archive_bytes_.size());

    EXPECT_EQ(read_bytes(installation_ / "dunra"), kNewProgram);
    EXPECT_EQ(read_bytes(installation_ / "share" / "new.txt"), std::string(70000, 'n'));
    EXPECT_FALSE(fs::exists(installation_ / "share" / "old.txt"));
    EXPECT_EQ(updater.program(), installation_ / "dunra");
    expect_nothing_beside();
  }
  auto download = server_.requests().back();
  EXPECT_EQ(download.path, "/files/update.tar.gz");
  EXPECT_EQ(download.header("accept"), "application/octet-stream");
}

TEST_F(UpdaterTest, AnyFailureLeavesTheInstallationAsItWas) {
  auto before = snapshot(installation_);
  MinisignKeys other = make_minisign_keys(dir_.path() / "other");
  std::vector<TarEntry> good{TarEntry::file("dunra", kNewProgram, 0755), kMarker};
  struct Case {
    std::string name;
    std::function<void()> serve;
    std::string error;
  };
  const Case cases[] = {
      {"another key", [&] { serve_release(good, &other); }, "the update's signature does not verify: the signature was made with another key"},
      {"a flipped byte", [&] { serve_release(good, nullptr, false, [](std::string& b) { b[b.size() / 2] ^= 0x20; }); },
       "the update's signature does not verify: the signature does not match the file"},
      {"no program", [&] { serve_release({TarEntry::file("other", "x", 0755), kMarker}); }, "the update does not hold the program dunra"},
      {"no marker", [&] { serve_release({TarEntry::file("dunra", kNewProgram, 0755)}); },
       "the update is not an installation of its own (it has no .dunra-self-update file)"},
      {"a signature for another version",
       [&] { serve_release(good, nullptr, false, nullptr, "timestamp:0\tversion:0.6.0\tfile:update.tar.gz"); },
       "the signature is for version 0.6.0, not for 0.7.0"},
      {"an entry outside", [&] { serve_release({TarEntry::file("dunra", "x", 0755), kMarker, TarEntry::file("../evil", "x")}); },
       "the update cannot be unpacked: the archive entry \"../evil\" lies outside the folder"},
      {"a signature for another machine",
       [&] { serve_release(good, nullptr, false, nullptr, "version:0.7.0 target:linux-aarch64 file:update.tar.gz"); },
       "the signature is for linux-aarch64, not for linux-x86_64"},
      {"a program for another machine", [&] { serve_release({TarEntry::file("dunra", foreign_program(), 0755), kMarker}); },
       "the new version does not start on this machine: "},
      {"a program that fails at once",
       [&] { serve_release({TarEntry::file("dunra", "#!/bin/sh\nexit 3\n", 0755), kMarker}); },
       "the new version does not start on this machine: it exited with 3"},
      {"a missing archive", [&] { serve_release(good); server_.on("/files/update.tar.gz", FakeHttpReply::text(404, "")); },
       "the download failed: the server answered 404 Not Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve();
    Updater updater = make_updater();
    auto installed = install(updater);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with(c.error)) << installed.error();
    EXPECT_EQ(snapshot(installation_), before);
    expect_nothing_beside();
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "place" / "evil"));
}

// Past the file size limit of a child process a write fails as on a full disk: the error names
// the system's reason, and the installation stays as it was.
TEST_F(UpdaterTest, AWriteThatFailsHalfWayLeavesTheInstallationAsItWas) {
  std::string noise(400 * 1024, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  const std::pair<std::vector<TarEntry>, std::string> cases[] = {
      // The archive is small, what it unpacks to is not.
      {{TarEntry::file("dunra", kNewProgram, 0755), kMarker, TarEntry::file("share/big.bin", std::string(1 << 20, 'b'))},
       "the update cannot be unpacked: the archive entry \"share/big.bin\" cannot be written: Write failed: File too large"},
      // The download itself does not fit.
      {{TarEntry::file("dunra", kNewProgram, 0755), kMarker, TarEntry::file("share/noise.bin", noise)},
       "the download cannot be written: File too large"},
  };
  auto before = snapshot(installation_);
  for (const auto& [entries, expected] : cases) {
    SCOPED_TRACE(expected);
    serve_release(entries);
    std::string error = run_with_file_size_limit(256 * 1024, [&] {
      Updater updater = make_updater();
      auto installed = install(updater);
      return installed ? std::string("installed") : installed.error();
    });
    EXPECT_EQ(error, expected);
    EXPECT_EQ(snapshot(installation_), before);
    expect_nothing_beside();
  }
}

TEST_F(UpdaterTest, ACopyThatIsNotAnInstallationOfItsOwnIsNeverUpdated) {
  TempDir home;
  ScopedHome scoped(home.path().string());
  fs::remove(installation_ / kSelfUpdateMarker);
  fs::create_directory(installation_ / kSelfUpdateMarker);  // a folder of that name does not count
  auto before = snapshot(installation_);
  Updater updater = make_updater();
  for (int i = 0; i < 2; ++i) {
    auto found = updater.check();
    ASSERT_TRUE(found) << found.error();
    // Not "no newer release": the page tells the user who updates this copy.
    EXPECT_EQ(*found, nlohmann::ordered_json(
                          {{"available", false}, {"self_update", false}, {"reason", "not_own_installation"}}));
  }
  auto installed = updater.download_and_install([](const DownloadEvent&) {});
  ASSERT_FALSE(installed);
  std::string why = "this copy cannot update itself: the folder " + installation_.string() +
                    " is not an installation of its own (it has no .dunra-self-update file)";
  EXPECT_EQ(installed.error(), why);
  EXPECT_TRUE(server_.requests().empty()) << "neither the feed nor the archive is asked for";
  std::string log = read_log_text();
  EXPECT_NE(log.find("updater: no update; " + why + "\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("updater: no update;"), log.rfind("updater: no update;")) << "logged once: " << log;
  EXPECT_EQ(snapshot(installation_), before);
  expect_nothing_beside();
}

TEST_F(UpdaterTest, WorkFoldersLeftBehindAreRemovedAndLogged) {
  TempDir home;
  ScopedHome scoped(home.path().string());
  fs::path place = installation_.parent_path();
  fs::create_directories(place / ".app-update-a1B2c3" / "new" / "share");
  std::ofstream(place / ".app-update-a1B2c3" / "update.tar.gz") << "part of a download";
  fs::create_directories(place / ".app-update-Zz9999");
  make_updater().remove_stale_work_folders();
  EXPECT_FALSE(fs::exists(place / ".app-update-a1B2c3"));
  EXPECT_FALSE(fs::exists(place / ".app-update-Zz9999"));
  expect_nothing_beside();
  std::string log = read_log_text();
  for (const char* name : {".app-update-a1B2c3", ".app-update-Zz9999"}) {
    EXPECT_NE(log.find(fmt::format("updater: removed the work folder {} that an earlier update left behind", name)),
              std::string::npos)
        << log;
  }
}

// An update that runs while another process (one with another data folder) starts and sweeps:
// the running update's work folder is never taken, one that nobody holds is.
TEST_F(UpdaterTest, TheSweepLeavesTheWorkFolderOfARunningUpdate) {
  TempDir home;
  ScopedHome scoped(home.path().string());
  archive_delay_ = 1500ms;
  serve_release({TarEntry::file("dunra", kNewProgram, 0755), kMarker});
  fs::path place = installation_.parent_path();
  fs::create_directories(place / ".app-update-Left01");
  Updater updater = make_updater();
  ASSERT_TRUE(updater.check());
  Result<void> installed;
  std::thread running([&] { installed = updater.download_and_install([](const DownloadEvent&) {}); });
  ASSERT_TRUE(server_.wait_for_requests(2));
  make_updater().remove_stale_work_folders();
  running.join();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_bytes(installation_ / "dunra"), kNewProgram);
  EXPECT_TRUE(carries_self_update_marker(installation_));
  EXPECT_FALSE(fs::exists(place / ".app-update-Left01"));
  std::string log = read_log_text();
  EXPECT_EQ(log.find("removed the work folder"), log.rfind("removed the work folder")) << "only the left one: " << log;
  expect_nothing_beside();
}

// A process killed between the two renames of the swap (where the exchange is refused) leaves no
// installation and both versions whole in its work folder: the next start puts the old one back.
TEST_F(UpdaterTest, AnInstallationMovedAsideIsPutBackAtTheNextStart) {
  TempDir home;
  ScopedHome scoped(home.path().string());
  fs::path work = installation_.parent_path() / ".app-update-Kill01";
  fs::create_directories(work / "new");
  std::ofstream(work / "new" / "dunra") << kNewProgram;
  fs::rename(installation_, work / "old");
  make_updater().remove_stale_work_folders();
  EXPECT_EQ(read_bytes(installation_ / "dunra"), "old program");
  EXPECT_EQ(read_bytes(installation_ / "share" / "old.txt"), "old");
  EXPECT_TRUE(carries_self_update_marker(installation_));
  EXPECT_FALSE(fs::exists(work));
  EXPECT_NE(read_log_text().find("updater: put the installation " + installation_.string() +
                                 " back from the work folder .app-update-Kill01"),
            std::string::npos)
      << read_log_text();
  expect_nothing_beside();
}

// Seen from the system calls: every unpacked file and folder is synced before the exchange, and
// the folder that holds the installation after it, so a power cut never finds empty files.
TEST_F(UpdaterTest, TheNewFilesReachTheDiskBeforeTheExchange) {
  fs::path trace = dir_.path() / "trace.txt";
  // LeakSanitizer cannot run under ptrace: the sanitizer build's traced copy runs without it.
  auto traced = run_process("/usr/bin/strace", {"-f", "-qq", "-y", "-e", "trace=fsync,renameat2", "-o", trace.string(),
                                                "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0",
                                                fs::read_symlink("/proc/self/exe").string(),
                                                "--gtest_filter=UpdaterTest.ChecksThenInstallsTheSignedReleaseInPlace"},
                            120s);
  ASSERT_TRUE(traced) << traced.error();
  ASSERT_EQ(traced->exit_code, 0) << traced->out << traced->err;
  std::vector<std::string> calls;
  std::istringstream lines(read_bytes(trace));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("fsync(") != std::string::npos || line.find("RENAME_EXCHANGE") != std::string::npos) calls.push_back(line);
  }
  auto exchange = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.find("RENAME_EXCHANGE") != std::string::npos; });
  ASSERT_NE(exchange, calls.end()) << read_bytes(trace);
  auto synced_before = [&](const std::string& tail) {
    return std::any_of(calls.begin(), exchange, [&](const std::string& c) { return c.find(tail + ">)") != std::string::npos; });
  };
  for (const char* tail : {"/new/dunra", "/new/share/new.txt", "/new/share", "/new"}) EXPECT_TRUE(synced_before(tail)) << tail;
  EXPECT_TRUE(std::any_of(exchange, calls.end(), [](const std::string& c) { return c.find("/place>)") != std::string::npos; }))
      << read_bytes(trace);
}

TEST_F(UpdaterTest, ABrokenSignatureTextFailsBeforeTheDownload) {
  nlohmann::json release = {{"version", "0.7.0"}, {"url", server_.base_url() + "/files/update.tar.gz"}, {"signature", "@@@"}};
  server_.on(kFeedPath, FakeHttpReply::json(200, release.dump()));
  Updater updater = make_updater();
  std::vector<nlohmann::ordered_json> events;
  auto installed = install(updater, &events);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "the update's signature is not valid Base64");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(server_.requests().size(), 1u);  // the feed only
}

// Permissions do not bind root, so a root test drops its file-system identity on this thread.
class AsUnprivileged {
 public:
  AsUnprivileged() : root_(geteuid() == 0) {
    if (root_) setfsuid(65534);
  }
  ~AsUnprivileged() {
    if (root_) setfsuid(0);
  }

 private:
  bool root_;
};

// The page names the package manager from the answer's reason, not from the log's words.
TEST_F(UpdaterTest, APackageManagedCopyAnswersWhoUpdatesIt) {
  std::ofstream(installation_ / kPackageManagedMarker) << "managed";
  Updater updater = make_updater();
  auto found = updater.check();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found,
            nlohmann::ordered_json({{"available", false}, {"self_update", false}, {"reason", "package_manager"}}));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UpdaterTest, AFolderThatCannotBeWrittenFailsWithoutAskingForRights) {
  auto before = snapshot(installation_);
  Updater updater = make_updater();
  ASSERT_TRUE(updater.check());
  fs::permissions(installation_.parent_path(), fs::perms(0555));
  fs::permissions(installation_, fs::perms(0555));
  std::vector<nlohmann::ordered_json> events;
  Result<void> installed;
  {
    AsUnprivileged unprivileged;
    installed = updater.download_and_install([&](const DownloadEvent& e) { events.push_back(e.to_json()); });
  }
  fs::permissions(installation_, fs::perms(0755));
  fs::permissions(installation_.parent_path(), fs::perms(0755));
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(),
            "this copy cannot update itself: the folder " + installation_.string() + " cannot be written (Permission denied)");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(snapshot(installation_), before);
  expect_nothing_beside();
}

TEST_F(UpdaterTest, OneInstallationAtATime) {
  archive_delay_ = 1500ms;
  serve_release({TarEntry::file("dunra", kNewProgram, 0755), kMarker});
  Updater updater = make_updater();
  ASSERT_TRUE(updater.check());
  Result<void> first;
  std::thread running([&] { first = updater.download_and_install([](const DownloadEvent&) {}); });
  ASSERT_TRUE(server_.wait_for_requests(2));
  auto second = updater.download_and_install([](const DownloadEvent&) {});
  running.join();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "an update is already being installed");
  EXPECT_TRUE(first) << first.error();
  EXPECT_EQ(read_bytes(installation_ / "dunra"), kNewProgram);
}

TEST_F(UpdaterTest, NothingToInstallWithoutAFoundRelease) {
  Updater updater = make_updater();
  auto installed = updater.download_and_install([](const DownloadEvent&) {});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "no update was found to install; check first");
  server_.on(kFeedPath, FakeHttpReply::json(204, ""));
  auto found = updater.check();
  ASSERT_TRUE(found) << found.error();
  EXPECT_TRUE(found->is_null());
}

}  // namespace
}  // namespace dunra
