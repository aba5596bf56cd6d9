#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <future>
#include <thread>

#include "fakes/fake_http_server.h"
#include "fakes/file_size_limit.h"
#include "support/extra_ca.h"
#include "fakes/test_app.h"
#include "fakes/test_archive.h"
#include "pipeline/fake_whisper.h"
#include "pipeline/local_files.h"
#include "pipeline/offline_download.h"
#include "support/http.h"
#include "support/read_file.h"
#include "support/sha256.h"

namespace dunra {
namespace {

namespace fs = std::filesystem;
using Entry = TestArchiveEntry;
using Kind = TestArchiveEntry::Kind;

std::string model_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
  return bytes;
}

struct Progress {
  std::string step;
  std::string msg;
  std::optional<std::uint64_t> pct;
};

// The model and the engine archive on a loopback HTTPS server that the client trusts.
struct OfflineDownload : ::testing::Test {
  TempDir certificates_dir;
  TestCertificates tls = make_test_certificates(certificates_dir.path());
  std::unique_ptr<FakeHttpServer> server = std::make_unique<FakeHttpServer>(tls);
  TempDir empty_path_dir;
  ScopedEnv path{"PATH", empty_path_dir.path().string()};
  TestApp t;

  void SetUp() override { dunra::set_extra_ca_file(tls.ca_file.string()); }
  void TearDown() override { dunra::set_extra_ca_file(""); }

  OfflineSources sources(std::string engine_url = "", std::string sha = "") {
    return {server->base_url() + "/model.bin", std::move(engine_url), std::move(sha)};
  }
  OfflineSources archive_sources(const std::string& archive) {
    server->on("/engine.tar.gz", FakeHttpReply::text(200, archive));
    return sources(server->base_url() + "/engine.tar.gz", sha256_hex(archive));
  }
  void model_is_there() {
    fs::create_directories(local_dir());
    std::ofstream(local_model_path()) << "model";
  }
  std::vector<Progress> progress() {
    std::vector<Progress> out;
    for (const auto& e : t.shell.events()) {
      if (e.name != "dunra://local-progress") continue;
      Progress p{e.payload["step"], e.payload["msg"], std::nullopt};
      if (e.payload.contains("pct")) p.pct = e.payload["pct"].get<std::uint64_t>();
      out.push_back(p);
    }
    return out;
  }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& p : progress()) out.push_back(p.step + ": " + p.msg);
    return out;
  }
};

TEST_F(OfflineDownload, WithBothFilesThereItOnlyReportsTheStepsAndDone) {
  model_is_there();
  write_succeeding_whisper(local_engine_path(), "x");
  auto done = download_offline_engine(t.app, sources());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(*done, "Offline režim připraven.");
  EXPECT_EQ(messages(), (std::vector<std::string>{"model: Stahuji jazykový model (~140 MB)...",
                                                  "engine: Stahuji rozpoznávací jádro...",
                                                  "done: Hotovo. Offline režim je připraven."}));
  EXPECT_TRUE(server->requests().empty());
  EXPECT_EQ(progress()[0].pct, std::nullopt);
}

TEST_F(OfflineDownload, TheModelArrivesWholeWithItsProgressWithOrWithoutAnAnnouncedLength) {
  const std::string bytes = model_bytes(300'000);
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "without a length" : "with a length");
    fs::remove_all(local_dir());
    t.shell.clear();
    FakeHttpReply reply = FakeHttpReply::text(200, bytes);
    reply.content_type = "application/octet-stream";
    reply.chunked = chunked;
    server->on("/model.bin", reply);
    write_succeeding_whisper(local_engine_path(), "x");

    auto done = download_offline_engine(t.app, sources());
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(read_file(local_model_path()), bytes);
    EXPECT_FALSE(fs::exists(fs::path(local_model_path()) += ".part"));
    auto events = progress();
    ASSERT_GE(events.size(), 5u);
    std::vector<Progress> pieces(events.begin() + 1, events.end() - 2);
    std::uint64_t last = 0;
    for (const auto& p : pieces) {
      ASSERT_TRUE(p.pct);
      EXPECT_EQ(p.msg, fmt::format("Stahuji model... {} %", *p.pct));
      EXPECT_GE(*p.pct, last);
      last = *p.pct;
      if (chunked) {
        EXPECT_EQ(*p.pct, 0u);
      }
    }
    if (!chunked) {
      EXPECT_EQ(last, 100u);
    }
    EXPECT_EQ(server->requests().back().header("user-agent"), "Dunra/0.1");
  }
}

TEST_F(OfflineDownload, FollowsARedirectToTheModel) {
  FakeHttpReply moved = FakeHttpReply::text(302, "");
  moved.headers = {{"Location", server->base_url() + "/real/model.bin"}};
  server->on("/model.bin", moved);
  server->on("/real/model.bin", FakeHttpReply::text(200, "real model"));
  write_succeeding_whisper(local_engine_path(), "x");
  auto done = download_offline_engine(t.app, sources());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(local_model_path()), "real model");
}

TEST_F(OfflineDownload, AFailedModelDownloadLeavesNoModelFile) {
  auto failed = download_offline_engine(t.app, sources());  // the model path is not scripted: 404
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Stažení modelu selhalo: HTTP 404 Not Found");
  EXPECT_FALSE(fs::exists(local_model_path()));
  EXPECT_FALSE(fs::exists(fs::path(local_model_path()) += ".part"));

  server->on("/model.bin", FakeHttpReply::close());
  EXPECT_FALSE(download_offline_engine(t.app, sources()));
  EXPECT_FALSE(fs::exists(local_model_path()));
  EXPECT_FALSE(fs::exists(fs::path(local_model_path()) += ".part"));
}

TEST_F(OfflineDownload, InstallsTheEngineFromASubfolderOfTheArchiveWithItsLibraries) {
  model_is_there();
  auto sources = archive_sources(make_test_archive(
      TestArchiveFormat::TarGz, {{"build/", "", Kind::Folder},
                                 {"build/bin/whisper-cli", "#!/bin/sh\nexit 0\n", Kind::File, 0755},
                                 {"build/bin/whisper-bench", "other", Kind::File, 0755},
                                 {"build/lib/libwhisper.so.1", "lib", Kind::File},
                                 {"build/lib/libggml.so", "lib", Kind::File},
                                 {"build/README.md", "readme", Kind::File}}));
  auto done = download_offline_engine(t.app, sources);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(local_engine_path()), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(fs::status(local_engine_path()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_TRUE(fs::exists(local_dir() / "libwhisper.so.1"));
  EXPECT_TRUE(fs::exists(local_dir() / "libggml.so"));
  EXPECT_TRUE(fs::exists(local_dir() / "build" / "bin" / "whisper-bench"));
  EXPECT_TRUE(fs::exists(local_dir() / "build" / "README.md"));
  EXPECT_EQ(messages().back(), "done: Hotovo. Offline režim je připraven.");
}

TEST_F(OfflineDownload, RefusesArchivesWithoutTheEngineOrWithEntriesOutsideTheFolderOrWithTheWrongDigest) {
  struct Case {
    const char* name;
    std::string archive;
    std::string error;
    std::string sha;  // empty: the archive's own
  };
  const std::vector<Case> cases = {
      {"no engine", make_test_archive(TestArchiveFormat::Zip, {{"bin/other", "x"}}),
       "whisper-cli nebyl nalezen v archivu", ""},
      {"dot-dot", make_test_archive(TestArchiveFormat::TarGz, {{"whisper-cli", "x"}, {"../escaped", "x"}}),
       "Rozbalení selhalo: nepovolená položka archivu: ../escaped", ""},
      {"absolute", make_test_archive(TestArchiveFormat::TarGz, {{"/tmp/dunra-absolute-entry", "x"}}),
       "Rozbalení selhalo: nepovolená položka archivu: /tmp/dunra-absolute-entry", ""},
      {"symlink", make_test_archive(TestArchiveFormat::TarGz, {{"whisper-cli", "/bin/sh", Kind::Symlink}}),
       "Rozbalení selhalo: nepovolená položka archivu: whisper-cli", ""},
      {"hard link",
       make_test_archive(TestArchiveFormat::TarGz, {{"a", "x"}, {"whisper-cli", "a", Kind::Hardlink}}),
       "Rozbalení selhalo: nepovolená položka archivu: whisper-cli", ""},
      {"wrong digest", make_test_archive(TestArchiveFormat::TarGz, {{"whisper-cli", "x"}}),
       "Archiv jádra nemá očekávaný kontrolní součet SHA-256.", std::string(64, '0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(local_dir());
    model_is_there();
    auto s = archive_sources(c.archive);
    if (!c.sha.empty()) s.engine_sha256 = c.sha;
    auto failed = download_offline_engine(t.app, s);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), c.error);
    EXPECT_FALSE(fs::exists(fs::symlink_status(local_engine_path())));
    // A refused archive leaves nothing of itself behind.
    if (c.error.starts_with("Rozbalení") || !c.sha.empty()) {
      EXPECT_EQ(list_files_recursive(local_dir()), std::vector<fs::path>{local_model_path()});
    }
  }
  EXPECT_FALSE(fs::exists(local_dir().parent_path() / "escaped"));
  EXPECT_FALSE(fs::exists("/tmp/dunra-absolute-entry"));
}

// A write that fails half-way (past the file size limit, as on a full disk) fails the download
// with the system's reason, and the files that were there stay as they were.
TEST_F(OfflineDownload, AWriteThatFailsHalfWayLeavesTheOldFilesAsTheyWere) {
  model_is_there();
  std::ofstream(local_dir() / "libggml.so") << "old library";
  auto sources = archive_sources(make_test_archive(
      TestArchiveFormat::TarGz, {{"libggml.so", "new library"}, {"whisper-cli", std::string(1 << 20, 'w'), Kind::File, 0755}}));
  std::string error = run_with_file_size_limit(256 * 1024, [&] {
    auto done = download_offline_engine(t.app, sources);
    return done ? *done : done.error();
  });
  EXPECT_EQ(error, "Rozbalení selhalo: Write failed: File too large");
  EXPECT_EQ(read_file(local_dir() / "libggml.so"), "old library");
  EXPECT_EQ(read_file(local_model_path()), "model");
  EXPECT_FALSE(fs::exists(fs::symlink_status(local_engine_path())));
  auto left = list_files_recursive(local_dir());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{local_model_path(), local_dir() / "libggml.so"})) << "nothing of the archive is left";
}

TEST_F(OfflineDownload, AnArchiveAddressWithoutADigestIsNotFetched) {
  model_is_there();
  auto failed = download_offline_engine(t.app, sources(server->base_url() + "/engine.tar.gz", ""));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Archiv jádra nemá nastavený kontrolní součet SHA-256 (DUNRA_ENGINE_SHA256).");
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(OfflineDownload, WithoutAnArchiveTheEngineOnThePathIsCopiedOrNamed) {
  model_is_there();
  auto missing = download_offline_engine(t.app, sources());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "Program whisper-cli nebyl nalezen. Nainstaluj whisper.cpp (program whisper-cli) tak, aby byl v PATH, a "
            "zkus to znovu.");
  EXPECT_FALSE(fs::exists(local_engine_path()));

  write_succeeding_whisper(empty_path_dir.path() / "whisper-cli", "ze systému");
  auto done = download_offline_engine(t.app, sources());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(local_engine_path()), read_file(empty_path_dir.path() / "whisper-cli"));
  EXPECT_EQ(fs::status(local_engine_path()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_FALSE(fs::exists(fs::path(local_engine_path()) += ".part"));
}

// The working folder for one scope.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST_F(OfflineDownload, APlantedEngineIsNotFoundThroughARelativePathEntry) {
  model_is_there();
  TempDir working;
  fs::create_directories(working.path() / "bin");
  write_succeeding_whisper(working.path() / "whisper-cli", "podstrčený");
  write_succeeding_whisper(working.path() / "bin" / "whisper-cli", "podstrčený");
  InFolder inside(working.path());
  const std::string empty = empty_path_dir.path().string();
  for (const std::string& entries : {std::string(""), std::string("."), std::string("bin"), empty + ":",
                                     ":" + empty, empty + "::" + empty, "./bin:" + empty, "../" + working.path().filename().string()}) {
    ScopedEnv searched{"PATH", entries};
    auto found = download_offline_engine(t.app, sources());
    EXPECT_FALSE(found) << "PATH=" << entries;
    EXPECT_FALSE(fs::exists(local_engine_path())) << "PATH=" << entries;
  }
  // The same folder named absolutely is searched.
  ScopedEnv absolute{"PATH", empty + ":" + working.path().string()};
  auto done = download_offline_engine(t.app, sources());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(local_engine_path()), read_file(working.path() / "whisper-cli"));
}

TEST_F(OfflineDownload, ASecondDownloadWhileOneRunsFailsAtOnce) {
  server->on("/model.bin", FakeHttpReply::hang());
  auto first = std::async(std::launch::async, [&] { return download_offline_engine(t.app, sources()); });
  ASSERT_TRUE(server->wait_for_requests(1));
  auto second = download_offline_engine(t.app, sources());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kDownloadRunning);
  server.reset();  // ends the held request
  EXPECT_FALSE(first.get());
  EXPECT_FALSE(fs::exists(local_model_path()));
}

}  // namespace
}  // namespace dunra
