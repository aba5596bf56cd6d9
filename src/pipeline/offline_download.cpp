#include "pipeline/offline_download.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pipeline/local_files.h"
#include "platform/shell.h"
#include "support/archive.h"
#include "support/http.h"
#include "support/private_file.h"
#include "support/sha256.h"
#include "support/unicode.h"

namespace dunra {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> download_running{false};

class OneDownload {
 public:
  OneDownload() : owner_(!download_running.exchange(true)) {}
  ~OneDownload() {
    if (owner_) download_running = false;
  }
  OneDownload(const OneDownload&) = delete;
  OneDownload& operator=(const OneDownload&) = delete;
  bool owner() const { return owner_; }

 private:
  bool owner_;
};

// A failed emit is ignored: the download goes on without the pages watching.
void emit_progress(App& app, std::string_view step, std::string msg, std::optional<std::uint64_t> pct = {}) {
  nlohmann::ordered_json payload{{"msg", std::move(msg)}};
  if (pct) payload["pct"] = *pct;
  payload["step"] = step;
  (void)app.shell->emit("dunra://local-progress", payload);
}

bool is_there(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::string system_error(int code) { return std::strerror(code); }

std::optional<std::uint64_t> announced_length(const http::Response& head) {
  auto value = head.header("content-length");
  if (!value) return std::nullopt;
  std::uint64_t length = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// The body goes to "<target>.part", which becomes `target` (synced first) only after a 2xx reply
// whose length matches the announced one; otherwise it is removed.
Result<void> download_model(App& app, const http::Client& client, const std::string& url, const fs::path& target) {
  fs::path part = fs::path(target) += ".part";
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(part.c_str(), "wb"));
  if (!file) return fail(system_error(errno));
  std::optional<std::string> write_error;
  std::optional<std::uint64_t> expected;
  std::uint64_t received = 0;
  auto sink = [&](const http::Response& head, std::string_view piece) {
    if (!head.success()) return true;  // an error page is not stored
    if (received == 0) expected = announced_length(head);
    if (std::fwrite(piece.data(), 1, piece.size(), file.get()) != piece.size()) {
      write_error = system_error(errno);
      return false;
    }
    received += piece.size();
    std::uint64_t pct = expected && *expected > 0 ? received * 100 / *expected : 0;
    emit_progress(app, "model", fmt::format("Stahuji model... {} %", pct), pct);
    return true;
  };
  auto reply = client.send(http::Request::get(url), sink);
  int close_error = std::fclose(file.release()) == 0 ? 0 : errno;
  auto discard = [&](std::string error) -> Result<void> {
    std::error_code ec;
    fs::remove(part, ec);
    return fail(std::move(error));
  };
  if (write_error) return discard(*write_error);
  if (!reply) return discard(reply.error().text);
  if (!reply->success()) return discard(fmt::format("Stažení modelu selhalo: HTTP {}", http::status_text(reply->status)));
  if (expected && received != *expected) {
    return discard(fmt::format("Stažení modelu je neúplné: {} z {} bajtů", received, *expected));
  }
  if (close_error != 0) return discard(system_error(close_error));
  // On the disk before its name says it is whole: a crash must not leave a torn model in place.
  if (auto committed = commit_private_file(part, target); !committed) return discard(committed.error());
  return {};
}

Result<std::string> fetch_archive(const http::Client& client, const std::string& url) {
  std::string body;
  bool too_large = false;
  auto sink = [&](const http::Response& head, std::string_view piece) {
    if (!head.success()) return true;
    if (body.size() + piece.size() > kMaxEngineArchiveBytes) {
      too_large = true;
      return false;
    }
    body.append(piece);
    return true;
  };
  auto reply = client.send(http::Request::get(url), sink);
  if (too_large) return fail(fmt::format("Archiv jádra je větší než {} MB.", kMaxEngineArchiveBytes >> 20));
  if (!reply) return fail(reply.error().text);
  if (!reply->success()) return fail(fmt::format("Stažení jádra selhalo: HTTP {}", http::status_text(reply->status)));
  return body;
}

bool is_shared_library(const fs::path& file) {
  std::string name = file.filename().string();
  return name.ends_with(".so") || name.find(".so.") != std::string::npos;
}

void make_executable(const fs::path& file) {
  std::error_code ec;
  fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec, ec);
}

// The engine and its libraries move from wherever the archive put them to local_dir itself;
// folders that came out of the archive stay. Failed moves are ignored.
void gather_engine_files(const fs::path& dir, const fs::path& engine) {
  std::error_code ec;
  if (!is_there(engine)) {
    for (const auto& file : list_files_recursive(dir)) {
      if (file.filename() == engine.filename()) {
        fs::rename(file, engine, ec);
        break;
      }
    }
  }
  for (const auto& file : list_files_recursive(dir)) {
    fs::path flat = dir / file.filename();
    if (is_shared_library(file) && file != flat) fs::rename(file, flat, ec);
  }
  if (is_there(engine)) make_executable(engine);
}

// Moves everything below `from` to the same place below `to`, into folders that are there.
std::error_code move_entries(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    fs::path target = to / it->path().filename();
    std::error_code kind;
    if (it->is_directory(kind) && fs::is_directory(fs::symlink_status(target, kind))) {
      ec = move_entries(it->path(), target);
    } else {
      fs::rename(it->path(), target, ec);
    }
    if (ec) return ec;
  }
  return ec;
}

constexpr std::string_view kUnpackPrefix = ".unpack-";

// The archive is unpacked into a folder of its own first and moved into `dir` only when every
// file was written whole, so a failed unpack leaves the files in `dir` as they were. A folder
// that a killed download left is removed first (one download runs at a time).
Result<void> unpack_whole(const std::string& archive, const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (it->path().filename().string().starts_with(kUnpackPrefix)) fs::remove_all(it->path(), ignored);
  }
  std::string name = (dir / (std::string(kUnpackPrefix) + "XXXXXX")).string();
  if (!mkdtemp(name.data())) return fail(fmt::format("Rozbalení selhalo: {}", system_error(errno)));
  const fs::path staging(name);
  auto unpacked = unpack_archive(archive, staging);
  if (unpacked) ec = move_entries(staging, dir);
  std::error_code ignored;
  fs::remove_all(staging, ignored);
  if (!unpacked) return fail(fmt::format("Rozbalení selhalo: {}", unpacked.error()));
  if (ec) return fail(fmt::format("Rozbalení selhalo: {}", ec.message()));
  return {};
}

Result<void> install_from_archive(const http::Client& client, const OfflineSources& sources, const fs::path& dir,
                                  const fs::path& engine) {
  std::string expected = unicode::to_lower(unicode::trim_white_space(sources.engine_sha256));
  if (expected.empty()) return fail("Archiv jádra nemá nastavený kontrolní součet SHA-256 (DUNRA_ENGINE_SHA256).");
  auto archive = fetch_archive(client, sources.engine_url);
  if (!archive) return fail(archive.error());
  if (sha256_hex(*archive) != expected) return fail("Archiv jádra nemá očekávaný kontrolní součet SHA-256.");
  if (auto unpacked = unpack_whole(*archive, dir); !unpacked) return unpacked;
  gather_engine_files(dir, engine);
  if (!is_there(engine)) return fail(fmt::format("{} nebyl nalezen v archivu", engine.filename().string()));
  return {};
}

// Only absolute PATH entries are searched: an empty or relative one ("", ".", "bin") names a
// folder under the working folder, where anyone who can write there could plant the engine.
std::optional<fs::path> find_on_path(const fs::path& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  for (;;) {
    auto colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    if (fs::path(folder).is_absolute()) {
      fs::path candidate = fs::path(folder) / name;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// Without an engine archive for this system the user installs whisper.cpp; its program is
// copied so that the installation stays whole when the system's copy changes.
Result<void> install_from_path(const fs::path& engine) {
  auto found = find_on_path(engine.filename());
  if (!found) {
    return fail("Program whisper-cli nebyl nalezen. Nainstaluj whisper.cpp (program whisper-cli) tak, aby byl v "
                "PATH, a zkus to znovu.");
  }
  fs::path part = fs::path(engine) += ".part";
  std::error_code ec;
  fs::copy_file(*found, part, fs::copy_options::overwrite_existing, ec);
  Result<void> moved = fail(ec.message());
  if (!ec) {
    // Runnable and on the disk before its name says the engine is there.
    make_executable(part);
    moved = commit_private_file(part, engine);
  }
  if (!moved) {
    std::error_code ignored;
    fs::remove(part, ignored);
  }
  return moved;
}

}  // namespace

Result<std::string> download_offline_engine(App& app, const OfflineSources& sources) {
  OneDownload one;
  if (!one.owner()) return fail(kDownloadRunning);
  const fs::path dir = local_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(ec.message());

  emit_progress(app, "model", "Stahuji jazykový model (~140 MB)...");
  auto client = http::Client::make(
      {.user_agent = std::string(kDownloadUserAgent), .total_timeout = kDownloadTimeout, .follow_redirects = true});
  if (!client) return fail(client.error().text);
  if (!is_there(local_model_path())) {
    if (auto model = download_model(app, *client, sources.model_url, local_model_path()); !model) {
      return fail(model.error());
    }
  }

  emit_progress(app, "engine", "Stahuji rozpoznávací jádro...");
  const fs::path engine = local_engine_path();
  if (!is_there(engine)) {
    auto installed = sources.engine_url.empty() ? install_from_path(engine)
                                                : install_from_archive(*client, sources, dir, engine);
    if (!installed) return fail(installed.error());
  }
  emit_progress(app, "done", "Hotovo. Offline režim je připraven.");
  return std::string("Offline režim připraven.");
}

}  // namespace dunra
