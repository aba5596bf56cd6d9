#include "context/updater/updater.h"

#include <chrono>

#include <fmt/format.h>

#include "context/updater/update_folders.h"
#include "core/log.h"
#include "support/installation.h"
#include "support/minisign.h"

namespace dunra {
namespace {

using namespace std::chrono_literals;

Result<http::Client> updater_client(const FeedTarget& target) {
  auto client = http::Client::make({.user_agent = "dunra-updater/" + target.current_version,
                                    .connect_timeout = 30s,
                                    .total_timeout = 60s});
  if (!client) return fail(client.error().text);
  return *client;
}

Result<minisign::PublicKey> built_in_key(const UpdaterSettings& settings) {
  auto file = minisign::decode_base64(settings.pubkey);
  if (!file) return fail("the built-in update key is not valid Base64");
  auto key = minisign::parse_public_key(*file);
  if (!key) return fail("the built-in update key cannot be read: " + key.error());
  return key;
}

}  // namespace

Updater::Updater(UpdaterSettings settings, std::string current_version, std::filesystem::path program)
    : settings_(std::move(settings)),
      target_(this_build_target(std::move(current_version))),
      program_(program.empty() ? program : std::filesystem::absolute(program).lexically_normal()) {}

Result<nlohmann::ordered_json> Updater::check() {
  // A copy that cannot replace its own files is never offered an update it could not install.
  if (auto why = why_not_self_updating()) {
    std::call_once(refusal_logged_, [&] { append_log("updater: no update; " + why->text); });
    return nlohmann::ordered_json{{"available", false}, {"self_update", false}, {"reason", why->reason}};
  }
  auto client = updater_client(target_);
  if (!client) return fail(client.error());
  auto release = check_feed(*client, settings_.endpoints, target_);
  if (!release) return fail(release.error());
  if (!*release) return nullptr;
  nlohmann::ordered_json update{{"available", true}, {"version", (*release)->version}};
  if (!(*release)->notes.empty()) update["body"] = (*release)->notes;
  std::lock_guard lock(found_mutex_);
  found_ = **release;
  return update;
}

std::optional<SelfUpdateRefusal> Updater::why_not_self_updating() const {
  if (program_.empty()) {
    return SelfUpdateRefusal{"program_unknown", "this copy cannot update itself: the program's file is not known"};
  }
  auto why = dunra::why_not_self_updating(program_.parent_path());
  if (why) why->text = "this copy cannot update itself: " + why->text;
  return why;
}

void Updater::remove_stale_work_folders() {
  // A missing installation may still be put back from a work folder.
  std::error_code ec;
  if (program_.empty()) return;
  if (std::filesystem::exists(program_.parent_path(), ec) && !carries_self_update_marker(program_.parent_path())) return;
  for (const auto& name : dunra::remove_stale_work_folders(program_.parent_path())) {
    append_log(fmt::format("updater: removed the work folder {} that an earlier update left behind", name));
  }
}

Result<void> Updater::download_and_install(const std::function<void(const DownloadEvent&)>& on_event) {
  if (installing_.exchange(true)) return fail("an update is already being installed");
  auto installed = install(on_event);
  installing_ = false;
  return installed;
}

Result<void> Updater::install(const std::function<void(const DownloadEvent&)>& on_event) {
  std::optional<Release> release;
  {
    std::lock_guard lock(found_mutex_);
    release = found_;
  }
  if (auto why = why_not_self_updating()) return fail(why->text);
  if (!release) return fail("no update was found to install; check first");
  auto key = built_in_key(settings_);
  if (!key) return fail(key.error());
  auto client = updater_client(target_);
  if (!client) return fail(client.error());
  return install_release(*client, *release, *key, fmt::format("{}-{}", target_.target, target_.arch),
                         program_.parent_path(), program_.filename(), on_event);
}

}  // namespace dunra
