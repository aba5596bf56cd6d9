#include "context/updater/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "context/updater/update_folders.h"
#include "core/log.h"
#include "support/archive.h"
#include "support/disk_sync.h"
#include "support/http_download.h"
#include "support/installation.h"
#include "support/process.h"

namespace dunra {
namespace {

namespace fs = std::filesystem;

std::string error_text(int code) { return std::strerror(code); }

Result<minisign::Signature> read_signature(const Release& release) {
  auto file = minisign::decode_base64(release.signature);
  if (!file) return fail("the update's signature is not valid Base64");
  auto signature = minisign::parse_signature(*file);
  if (!signature) return fail("the update's signature cannot be read: " + signature.error());
  return signature;
}

// A trusted comment that names a version binds the signature to it, so that an old signed
// archive cannot be offered as a newer release; one that names a target binds it to machines of
// that target, so that an archive for another architecture cannot be installed.
Result<void> check_signed_bindings(const minisign::Signature& signature, const Release& release,
                                   std::string_view target) {
  constexpr std::string_view kVersion = "version:";
  constexpr std::string_view kTarget = "target:";
  std::string_view comment = signature.trusted_comment;
  while (!comment.empty()) {
    std::size_t end = comment.find_first_of(" \t");
    std::string_view word = comment.substr(0, end);
    if (word.starts_with(kVersion) && word.substr(kVersion.size()) != release.version) {
      return fail(fmt::format("the signature is for version {}, not for {}", word.substr(kVersion.size()),
                              release.version));
    }
    if (word.starts_with(kTarget) && word.substr(kTarget.size()) != target) {
      return fail(fmt::format("the signature is for {}, not for {}", word.substr(kTarget.size()), target));
    }
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
  return {};
}

// The download's file, written with the system's calls so that each failure keeps its reason.
class DownloadFile {
 public:
  explicit DownloadFile(const fs::path& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
    if (fd_ < 0) error_ = errno;
  }
  ~DownloadFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  bool opened() const { return fd_ >= 0; }
  bool write(std::string_view bytes) {
    while (!bytes.empty() && error_ == 0) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      else bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return error_ == 0;
  }
  bool close() {
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && error_ == 0) error_ = errno;
    return error_ == 0;
  }
  std::string failure() const { return "the download cannot be written: " + error_text(error_); }

 private:
  int fd_;
  int error_ = 0;
};

Result<void> download_archive(const http::Client& client, const Release& release, const fs::path& archive,
                              const std::function<void(const DownloadEvent&)>& on_event) {
  if (!release.url.starts_with("https://")) return fail("the update archive must be an https address: " + release.url);
  DownloadFile out(archive);
  if (!out.opened()) return fail(out.failure());
  bool write_failed = false;
  http::DownloadHandlers handlers{
      .started = [&](std::optional<std::uint64_t> length) {
        on_event({.kind = DownloadEvent::Kind::Started, .content_length = length});
      },
      .chunk = [&](std::string_view chunk) {
        if (!out.write(chunk)) {
          write_failed = true;
          return false;
        }
        on_event({.kind = DownloadEvent::Kind::Progress, .chunk_length = chunk.size()});
        return true;
      },
  };
  auto reply = http::download(client, http::Request::get(release.url).header("Accept", "application/octet-stream"),
                              {.max_bytes = kMaxUpdateBytes}, handlers);
  if (write_failed) return fail(out.failure());
  if (!reply) return fail("the download failed: " + reply.error().text);
  if (reply->status < 200 || reply->status > 299) return fail("the download failed: the server answered " + http::status_text(reply->status));
  if (!out.close()) return fail(out.failure());
  on_event({.kind = DownloadEvent::Kind::Finished});
  return {};
}

Result<void> check_is_installation(const fs::path& fresh, const fs::path& program_name) {
  struct stat st {};
  fs::path program = fresh / program_name;
  if (lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) {
    return fail(fmt::format("the update does not hold the program {}", program_name.string()));
  }
  if (!carries_self_update_marker(fresh)) {
    return fail(fmt::format("the update is not an installation of its own (it has no {} file)", kSelfUpdateMarker));
  }
  return {};
}


// The new program must start on this machine before it replaces the one that does: an archive
// built for another architecture, or a program that hangs, refuses the update.
Result<void> check_new_program_starts(const fs::path& program) {
  constexpr auto kStartTimeout = std::chrono::seconds(10);
  auto ran = run_process(program, {"--version"}, kStartTimeout);
  if (!ran) return fail("the new version does not start on this machine: " + ran.error());
  if (ran->timed_out) return fail("the new version does not start on this machine: it did not answer within 10 s");
  if (ran->exit_code != 0) {
    return fail(ran->exit_code ? fmt::format("the new version does not start on this machine: it exited with {}", *ran->exit_code)
                               : std::string("the new version does not start on this machine: it was ended by a signal"));
  }
  return {};
}

}  // namespace

nlohmann::ordered_json DownloadEvent::to_json() const {
  switch (kind) {
    case Kind::Started: {
      nlohmann::ordered_json data = nlohmann::ordered_json::object();
      if (content_length) data["contentLength"] = *content_length;
      return {{"event", "Started"}, {"data", data}};
    }
    case Kind::Progress:
      return {{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}};
    case Kind::Finished:
      return {{"event", "Finished"}};
  }
  return nullptr;
}

Result<void> install_release(const http::Client& client, const Release& release, const minisign::PublicKey& key,
                             std::string_view target, const fs::path& installation, const fs::path& program_name,
                             const std::function<void(const DownloadEvent&)>& on_event) {
  auto signature = read_signature(release);
  if (!signature) return fail(signature.error());
  if (auto bound = check_signed_bindings(*signature, release, target); !bound) return bound;
  auto work = WorkFolder::make(installation);
  if (!work) return fail(work.error());
  fs::path archive = work->path() / "update.tar.gz";
  if (auto downloaded = download_archive(client, release, archive, on_event); !downloaded) return downloaded;
  if (auto verified = minisign::verify_file(key, *signature, archive); !verified) {
    return fail("the update's signature does not verify: " + verified.error());
  }
  fs::path fresh = work->path() / "new";
  if (::mkdir(fresh.c_str(), 0755) != 0) return fail("the update cannot be unpacked: " + error_text(errno));
  if (auto unpacked = unpack_tar_gz(archive, fresh); !unpacked) return fail("the update cannot be unpacked: " + unpacked.error());
  if (auto holds = check_is_installation(fresh, program_name); !holds) return holds;
  if (auto starts = check_new_program_starts(fresh / program_name); !starts) return starts;
  if (auto synced = sync_tree(fresh); !synced) return fail("the update cannot be written to the disk: " + synced.error());
  fs::path aside = work->path() / "old";
  auto swapped = swap_into_place(fresh, installation, aside);
  std::error_code ec;
  if (!swapped && fs::exists(fs::symlink_status(aside, ec))) work->keep();
  if (!swapped) return swapped;
  if (auto synced = sync_folder(installation.parent_path()); !synced) append_log("updater: " + synced.error());
  return {};
}

}  // namespace dunra
