#pragma once
// The shell's updater as the pages use it: a check of the feed and the installation of the
// release it found, one installation at a time in the process. Any thread; each call blocks.
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "context/updater/update_feed.h"
#include "context/updater/update_folders.h"
#include "context/updater/update_install.h"
#include "context/updater/updater_settings.h"
#include "support/result.h"

namespace dunra {

class Updater {
 public:
  /// `program` is the running program's executable file; the folder that holds it is the
  /// installation that an update replaces.
  Updater(UpdaterSettings settings, std::string current_version, std::filesystem::path program);

  /// null when there is no newer release; {available: false, self_update: false, reason} when this
  /// copy cannot update itself (whoever installed it updates it; `reason` is the refusal's code,
  /// its text is logged once, the feed is not asked); else {available: true, version, body (the notes, when there are any)}. The
  /// release found is kept for download_and_install.
  Result<nlohmann::ordered_json> check();

  /// Installs the release the last check found, reporting the download to `on_event` in order.
  /// Fails at once while another installation runs, when this copy cannot update itself (the
  /// text says why; nothing is downloaded), and when no check found a release.
  Result<void> download_and_install(const std::function<void(const DownloadEvent&)>& on_event);

  /// Removes the work folders that an earlier process left beside the installation, each
  /// logged. Call it only while the single-instance guard is held.
  void remove_stale_work_folders();

  /// The program to start after an installation: its path in the installation folder.
  const std::filesystem::path& program() const { return program_; }

 private:
  Result<void> install(const std::function<void(const DownloadEvent&)>& on_event);
  std::optional<SelfUpdateRefusal> why_not_self_updating() const;

  UpdaterSettings settings_;
  FeedTarget target_;
  std::filesystem::path program_;
  std::mutex found_mutex_;
  std::optional<Release> found_;
  std::atomic<bool> installing_{false};
  std::once_flag refusal_logged_;
};

}  // namespace dunra
