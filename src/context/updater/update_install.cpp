#include "context/updater/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "support/archive.h"
#include "support/http_download.h"

namespace dunra {
namespace {

namespace fs = std::filesystem;

std::string system_error() { return std::strerror(errno); }

// Everything one installation makes lives in one folder beside the installation, removed when
// the installation ends, unless it still holds the old installation after a failed roll-back.
struct WorkFolder {
  fs::path path;
  bool keep = false;
  ~WorkFolder() {
    std::error_code ec;
    if (!keep && !path.empty()) fs::remove_all(path, ec);
  }
};

std::string not_writable(const fs::path& installation, const std::string& why) {
  return fmt::format("the installation folder {} cannot be replaced ({}); the updater asks for no further rights",
                     installation.string(), why);
}

Result<void> make_work_folder(const fs::path& installation, WorkFolder& work) {
  if (faccessat(AT_FDCWD, installation.c_str(), W_OK, AT_EACCESS) != 0) return fail(not_writable(installation, system_error()));
  std::string name = (installation.parent_path() / ("." + installation.filename().string() + "-update-XXXXXX")).string();
  if (!mkdtemp(name.data())) return fail(not_writable(installation, system_error()));
  work.path = name;
  return {};
}

Result<minisign::Signature> read_signature(const Release& release) {
  auto file = minisign::decode_base64(release.signature);
  if (!file) return fail("the update's signature is not valid Base64");
  auto signature = minisign::parse_signature(*file);
  if (!signature) return fail("the update's signature cannot be read: " + signature.error());
  return signature;
}

Result<void> download_archive(const http::Client& client, const Release& release, const fs::path& archive,
                              const std::function<void(const DownloadEvent&)>& on_event) {
  if (!release.url.starts_with("https://")) return fail("the update archive must be an https address: " + release.url);
  std::ofstream out(archive, std::ios::binary | std::ios::trunc);
  if (!out) return fail("the download cannot be written: " + system_error());
  bool write_failed = false;
  http::DownloadHandlers handlers{
      .started = [&](std::optional<std::uint64_t> length) {
        on_event({.kind = DownloadEvent::Kind::Started, .content_length = length});
      },
      .chunk = [&](std::string_view chunk) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (!out) {
          write_failed = true;
          return false;
        }
        on_event({.kind = DownloadEvent::Kind::Progress, .chunk_length = chunk.size()});
        return true;
      },
  };
  auto reply = http::download(client, http::Request::get(release.url).header("Accept", "application/octet-stream"),
                              {.max_bytes = kMaxUpdateBytes}, handlers);
  if (write_failed) return fail("the download cannot be written: " + system_error());
  if (!reply) return fail("the download failed: " + reply.error().text);
  if (reply->status < 200 || reply->status > 299) return fail("the download failed: the server answered " + http::status_text(reply->status));
  out.close();
  if (!out) return fail("the download cannot be written: " + system_error());
  on_event({.kind = DownloadEvent::Kind::Finished});
  return {};
}

Result<void> check_holds_program(const fs::path& fresh, const fs::path& program_name) {
  struct stat st {};
  fs::path program = fresh / program_name;
  if (lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) {
    return fail(fmt::format("the update does not hold the program {}", program_name.string()));
  }
  return {};
}

// Two renames; when the second fails the first is undone.
Result<void> swap_into_place(const fs::path& fresh, const fs::path& installation, WorkFolder& work) {
  fs::path old = work.path / "old";
  if (::rename(installation.c_str(), old.c_str()) != 0) return fail(not_writable(installation, system_error()));
  if (::rename(fresh.c_str(), installation.c_str()) != 0) {
    std::string why = system_error();
    if (::rename(old.c_str(), installation.c_str()) != 0) {
      work.keep = true;
      return fail(fmt::format("the new version cannot be put in place ({}), and the old one stays at {} ({})", why,
                              old.string(), system_error()));
    }
    return fail(fmt::format("the new version cannot be put in place ({})", why));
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
                             const fs::path& installation, const fs::path& program_name,
                             const std::function<void(const DownloadEvent&)>& on_event) {
  auto signature = read_signature(release);
  if (!signature) return fail(signature.error());
  WorkFolder work;
  if (auto made = make_work_folder(installation, work); !made) return made;
  fs::path archive = work.path / "update.tar.gz";
  if (auto downloaded = download_archive(client, release, archive, on_event); !downloaded) return downloaded;
  if (auto verified = minisign::verify_file(key, *signature, archive); !verified) {
    return fail("the update's signature does not verify: " + verified.error());
  }
  fs::path fresh = work.path / "new";
  if (::mkdir(fresh.c_str(), 0755) != 0) return fail("the update cannot be unpacked: " + system_error());
  if (auto unpacked = unpack_tar_gz(archive, fresh); !unpacked) return fail("the update cannot be unpacked: " + unpacked.error());
  if (auto holds = check_holds_program(fresh, program_name); !holds) return holds;
  return swap_into_place(fresh, installation, work);
}

}  // namespace dunra
