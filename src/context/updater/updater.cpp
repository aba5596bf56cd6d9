#include "context/updater/updater.h"

#include <chrono>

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
  if (!release) return fail("no update was found to install; check first");
  if (program_.empty()) return fail("the installation folder is not known");
  auto key = built_in_key(settings_);
  if (!key) return fail(key.error());
  auto client = updater_client(target_);
  if (!client) return fail(client.error());
  return install_release(*client, *release, *key, program_.parent_path(), program_.filename(), on_event);
}

}  // namespace dunra
