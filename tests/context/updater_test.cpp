// The updater end to end against a loopback HTTPS feed: the check, the download events, the
// signature, the unpacking and the swap of a temporary installation folder.
#include "context/updater/updater.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <thread>

#include "fakes/fake_http_server.h"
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
    serve_release({TarEntry::file("dunra", "new program", 0755), TarEntry::file("share/new.txt", std::string(70000, 'n'))});
  }

  // Makes, signs and serves an archive with `entries`; `archive_edit` changes the served bytes.
  void serve_release(const std::vector<TarEntry>& entries, const MinisignKeys* signer = nullptr,
                     bool chunked = false, const std::function<void(std::string&)>& archive_edit = nullptr) {
    fs::path archive = dir_.path() / "update.tar.gz";
    write_tar_gz(archive, entries);
    std::string signature = minisign_sign(signer ? *signer : keys_, archive);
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

  // Nothing but the installation is left beside it.
  void expect_nothing_beside() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(installation_.parent_path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"app"});
  }

  TempDir dir_;
  TestCertificates certificates_ = make_test_certificates(dir_.path());
  FakeHttpServer server_{certificates_};
  TrustedCa trusted_{certificates_.ca_file};
  MinisignKeys keys_ = make_minisign_keys(dir_.path() / "keys");
  fs::path installation_ = dir_.path() / "place" / "app";
  std::string archive_bytes_;
  std::chrono::milliseconds archive_delay_{0};
};

TEST_F(UpdaterTest, ChecksThenInstallsTheSignedReleaseInPlace) {
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "without Content-Length" : "with Content-Length");
    serve_release({TarEntry::file("dunra", "new program", 0755), TarEntry::file("share/new.txt", std::string(70000, 'n'))},
                  nullptr, chunked);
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

    EXPECT_EQ(read_bytes(installation_ / "dunra"), "new program");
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
  std::vector<TarEntry> good{TarEntry::file("dunra", "new program", 0755)};
  struct Case {
    std::string name;
    std::function<void()> serve;
    std::string error;
  };
  const Case cases[] = {
      {"another key", [&] { serve_release(good, &other); }, "the update's signature does not verify: the signature was made with another key"},
      {"a flipped byte", [&] { serve_release(good, nullptr, false, [](std::string& b) { b[b.size() / 2] ^= 0x20; }); },
       "the update's signature does not verify: the signature does not match the file"},
      {"no program", [&] { serve_release({TarEntry::file("other", "x", 0755)}); }, "the update does not hold the program dunra"},
      {"an entry outside", [&] { serve_release({TarEntry::file("dunra", "x", 0755), TarEntry::file("../evil", "x")}); },
       "the update cannot be unpacked: the archive entry \"../evil\" lies outside the folder"},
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
  EXPECT_TRUE(installed.error().starts_with("the installation folder " + installation_.string() + " cannot be replaced"))
      << installed.error();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(snapshot(installation_), before);
  expect_nothing_beside();
}

TEST_F(UpdaterTest, OneInstallationAtATime) {
  archive_delay_ = 1500ms;
  serve_release({TarEntry::file("dunra", "new program", 0755)});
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
  EXPECT_EQ(read_bytes(installation_ / "dunra"), "new program");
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
